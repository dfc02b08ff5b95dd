#pragma once

#include "support/SupportService.h"
#include "support/SupportTicketListModel.h"
#include "support/SupportTicketView.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

// Every duration of the support centre, in one place so tests can shorten them.
struct SupportDurations
{
    int snackMs = 4000; // how long a notice stays
    int requestTimeLimitMs = ApiClientProfile::support().timeoutMs; // one request, in total
};

// The state of the support centre page: the ticket list with its search,
// filter and paging, the open ticket, the reply box, and the actions on
// tickets (reply, status change, new ticket), over the page's own
// SupportService.
//
// Each asynchronous step captures the session token when it starts and drops
// its result silently when the state is gone or the token changed after a
// wait. The list load and the ticket load also carry generation numbers: an
// answer overtaken by a newer request of its kind is dropped. A new token
// clears everything shown before it loads again.
//
// Made by SupportCenterPage.qml, which passes the session token; the first
// load starts when the page is complete (or with start()).
class SupportCenterState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    Q_PROPERTY(QString token READ token WRITE setToken NOTIFY tokenChanged)
    // The list pane.
    Q_PROPERTY(SupportTicketListModel *tickets READ tickets CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY listChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY listChanged)
    Q_PROPERTY(QString listError READ listError NOTIFY listChanged)
    Q_PROPERTY(bool listErrorIsKey READ listErrorIsKey NOTIFY listChanged)
    Q_PROPERTY(int badgeCount READ badgeCount NOTIFY listChanged)
    Q_PROPERTY(BodyMode bodyMode READ bodyMode NOTIFY listChanged)
    // Entries {value, label, selected}; the first is the chip for all statuses.
    Q_PROPERTY(QVariantList filterChips READ filterChips NOTIFY listChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(bool searchHasText READ searchHasText NOTIFY searchTextChanged)
    // The detail pane.
    Q_PROPERTY(DetailView detailView READ detailView NOTIFY detailChanged)
    // Changes whenever the pane shows another view or another ticket.
    Q_PROPERTY(QString detailViewKey READ detailViewKey NOTIFY detailChanged)
    Q_PROPERTY(QString detailError READ detailError NOTIFY detailChanged)
    Q_PROPERTY(bool canRetryDetail READ canRetryDetail NOTIFY detailChanged)
    Q_PROPERTY(int selectedTicketId READ selectedTicketId NOTIFY detailChanged)
    Q_PROPERTY(SupportTicketView detail READ detail NOTIFY detailChanged)
    // The dropdown's entry: the chosen status, else the ticket's; -1 when no
    // entry has exactly that value.
    Q_PROPERTY(int statusChoiceIndex READ statusChoiceIndex NOTIFY statusChoiceChanged)
    Q_PROPERTY(bool creating READ creating NOTIFY busyChanged)
    Q_PROPERTY(bool replying READ replying NOTIFY busyChanged)
    Q_PROPERTY(bool updatingStatus READ updatingStatus NOTIFY busyChanged)
    Q_PROPERTY(QString replyText READ replyText WRITE setReplyText NOTIFY replyTextChanged)
    // The notice shown for a while; a translation key when snackIsKey.
    Q_PROPERTY(QString snackText READ snackText NOTIFY snackChanged)
    Q_PROPERTY(bool snackIsKey READ snackIsKey NOTIFY snackChanged)

public:
    enum class BodyMode { Spinner, Unavailable, Panes };
    Q_ENUM(BodyMode)
    enum class DetailView { Loading, Error, Empty, Ticket };
    Q_ENUM(DetailView)

    explicit SupportCenterState(QObject *parent = nullptr);
    ~SupportCenterState() override;

    // Before the first load.
    void setDurations(const SupportDurations &durations);
    SupportService *service() const { return m_service; }

    void classBegin() override { }
    void componentComplete() override { start(); }
    // The first load, once.
    void start();

    const QString &token() const { return m_token; }
    // A different token (another account) clears the page and loads again.
    void setToken(const QString &token);

    SupportTicketListModel *tickets() const { return m_tickets; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    QString listError() const { return m_listError.value_or(QString()); }
    bool listErrorIsKey() const { return m_listErrorIsKey; }
    // The server's total when it is at least 1, else the tickets listed.
    int badgeCount() const;
    BodyMode bodyMode() const;
    QVariantList filterChips() const;
    const std::optional<QString> &statusFilter() const { return m_statusFilter; }
    const QString &searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    bool searchHasText() const { return !m_searchText.trimmed().isEmpty(); }
    const std::optional<int> &nextPage() const { return m_nextPage; }
    int page() const { return m_page; }

    DetailView detailView() const;
    QString detailViewKey() const;
    QString detailError() const { return m_detailError.value_or(QString()); }
    bool canRetryDetail() const { return m_selectedTicketId.has_value(); }
    int selectedTicketId() const { return m_selectedTicketId.value_or(0); }
    bool loadingDetail() const { return m_loadingDetail; }
    const std::optional<SupportTicketDetail> &openDetail() const { return m_detail; }
    SupportTicketView detail() const { return m_detailView; }
    const std::optional<QString> &selectedStatus() const { return m_selectedStatus; }
    int statusChoiceIndex() const;
    bool creating() const { return m_creating; }
    bool replying() const { return m_replying; }
    bool updatingStatus() const { return m_updatingStatus; }
    const QString &replyText() const { return m_replyText; }
    void setReplyText(const QString &text);
    const QString &snackText() const { return m_snackText; }
    bool snackIsKey() const { return m_snackIsKey; }

    // ---- the view's actions ----------------------------------------------
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void loadMore();
    // A filter chip: its value, trimmed; blank means all statuses.
    Q_INVOKABLE void chooseFilter(const QString &value);
    Q_INVOKABLE void clearSearch();
    Q_INVOKABLE void openTicket(int id);
    Q_INVOKABLE void retryTicket();
    Q_INVOKABLE void sendReply();
    // A dropdown entry: nothing for a blank value or the ticket's own status.
    Q_INVOKABLE void chooseStatus(const QString &value);
    // The new-ticket dialog's draft (its fields already checked).
    Q_INVOKABLE void submitNewTicket(const QString &subject, const QString &message);

    // ---- the steps, for those who wait on them ---------------------------
    // Loads the first page (refresh) or the next one, then starts loading the
    // ticket to open; completes when the list answer is applied.
    QCoro::Task<void> loadTickets(bool refresh, std::optional<int> selectTicketId = std::nullopt);
    // Loads one ticket into the detail pane.
    QCoro::Task<void> loadTicket(int id);
    QCoro::Task<void> replyToOpenTicket();
    QCoro::Task<void> changeStatus(SupportTicketDetail detail, QString status);
    QCoro::Task<void> createTicket(QString subject, QString message);

    // Shows a non-blank text (trimmed) for a while.
    void showSnack(const QString &text, bool isKey = false);

signals:
    void tokenChanged();
    void listChanged();
    void searchTextChanged();
    void detailChanged();
    void statusChoiceChanged();
    void busyChanged();
    void replyTextChanged();
    void snackChanged();

private:
    struct Snapshot
    {
        QPointer<SupportCenterState> self;
        QString token;
        // The state is gone or the session changed: drop the result.
        bool stale() const { return !self || self->m_token != token; }
    };
    Snapshot snapshot() { return {this, m_token}; }

    void resetForToken();
    void setListError(const QString &text, bool isKey, bool refresh);
    void setDetail(std::optional<SupportTicketDetail> detail);
    void setTicketRows(const QList<SupportTicket> &tickets);
    void setSelectedTicketId(std::optional<int> id);
    void setSelectedStatus(std::optional<QString> status);
    void setBusy(bool &flag, bool value);

    SupportDurations m_durations;
    SupportService *m_service;
    SupportTicketListModel *m_tickets;
    QTimer m_snackTimer;
    bool m_started = false;

    QString m_token;
    QString m_searchText;
    QString m_replyText;
    QList<SupportTicket> m_ticketList;
    QList<SupportTicketStatusOption> m_statusOptions;
    SupportTicketStats m_stats;
    std::optional<SupportTicketDetail> m_detail;
    SupportTicketView m_detailView;
    std::optional<QString> m_statusFilter;
    std::optional<QString> m_selectedStatus;
    std::optional<int> m_selectedTicketId;
    int m_page = 0;
    std::optional<int> m_nextPage = 1;
    bool m_hasMore = true;
    bool m_loading = true;
    bool m_loadingMore = false;
    bool m_loadingDetail = false;
    bool m_creating = false;
    bool m_replying = false;
    bool m_updatingStatus = false;
    std::optional<QString> m_listError;
    bool m_listErrorIsKey = false;
    std::optional<QString> m_detailError;
    QString m_snackText;
    bool m_snackIsKey = false;

    // Bumped by every first-page load and every new token: a list answer of
    // an older generation is dropped.
    quint64 m_listGeneration = 0;
    // Bumped by every ticket load and every new token.
    quint64 m_detailGeneration = 0;
};
