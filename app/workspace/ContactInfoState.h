#pragma once

#include "chat/model/SharedMedia.h"
#include "chat/state/HomeShellState.h"
#include "workspace/SharedContentRules.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

// What the contact info panel shows of the open conversation, read from the
// workspace state: the identity and actions, the about text and social links,
// and the three shared sections (items cut for the panel, counts, see-all).
class ContactInfoState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HomeShellState *shellState READ shellState WRITE setShellState NOTIFY shellStateChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
    Q_PROPERTY(bool hasConversation READ hasConversation NOTIFY changed)
    Q_PROPERTY(bool direct READ direct NOTIFY changed)
    Q_PROPERTY(QString presence READ presence NOTIFY changed)
    Q_PROPERTY(QString aboutText READ aboutText NOTIFY changed)
    Q_PROPERTY(bool hasAbout READ hasAbout NOTIFY changed)
    Q_PROPERTY(QVariantList socialLinks READ socialLinks NOTIFY changed)
    // Actions row: Profile only with a profile address or a peer's user name;
    // Call and Video while no call starts and the peer is not blocked; More
    // only for a direct conversation.
    Q_PROPERTY(bool showProfile READ showProfile NOTIFY changed)
    Q_PROPERTY(bool callEnabled READ callEnabled NOTIFY changed)
    Q_PROPERTY(bool showMore READ showMore NOTIFY changed)
    Q_PROPERTY(int actionCount READ actionCount NOTIFY changed)
    // The shared sections.
    Q_PROPERTY(QVariantList mediaItems READ mediaItems NOTIFY changed)
    Q_PROPERTY(QVariantList fileItems READ fileItems NOTIFY changed)
    Q_PROPERTY(QVariantList linkItems READ linkItems NOTIFY changed)
    Q_PROPERTY(QString mediaCount READ mediaCount NOTIFY changed)
    Q_PROPERTY(QString fileCount READ fileCount NOTIFY changed)
    Q_PROPERTY(QString linkCount READ linkCount NOTIFY changed)
    Q_PROPERTY(bool mediaSeeAll READ mediaSeeAll NOTIFY changed)
    Q_PROPERTY(bool fileSeeAll READ fileSeeAll NOTIFY changed)
    Q_PROPERTY(bool linkSeeAll READ linkSeeAll NOTIFY changed)
    Q_PROPERTY(bool mediaLoading READ mediaLoading NOTIFY changed)
    Q_PROPERTY(bool fileLoading READ fileLoading NOTIFY changed)
    Q_PROPERTY(bool linkLoading READ linkLoading NOTIFY changed)

public:
    explicit ContactInfoState(QObject *parent = nullptr);

    HomeShellState *shellState() const { return m_shell; }
    void setShellState(HomeShellState *state);
    bool dark() const { return m_dark; }
    void setDark(bool dark);

    bool hasConversation() const { return m_thread.has_value(); }
    bool direct() const;
    QString presence() const;
    QString aboutText() const;
    bool hasAbout() const;
    QVariantList socialLinks() const;
    bool showProfile() const;
    bool callEnabled() const;
    bool showMore() const { return direct(); }
    int actionCount() const { return (showProfile() ? 1 : 0) + 2 + (showMore() ? 1 : 0); }

    QVariantList mediaItems() const { return variants(m_items[0]); }
    QVariantList fileItems() const { return variants(m_items[1]); }
    QVariantList linkItems() const { return variants(m_items[2]); }
    QString mediaCount() const { return QString::number(m_counts[0]); }
    QString fileCount() const { return QString::number(m_counts[1]); }
    QString linkCount() const { return QString::number(m_counts[2]); }
    bool mediaSeeAll() const { return seeAll(0); }
    bool fileSeeAll() const { return seeAll(1); }
    bool linkSeeAll() const { return seeAll(2); }
    bool mediaLoading() const { return sectionLoading(0); }
    bool fileLoading() const { return sectionLoading(1); }
    bool linkLoading() const { return sectionLoading(2); }

    // The width of each action button in the row's width.
    Q_INVOKABLE double actionButtonWidth(double available) const
    {
        return ContactPanelRules::actionButtonWidth(available, actionCount());
    }

    static QVariantList variants(const QList<SharedMediaItem> &items);

signals:
    void shellStateChanged();
    void changed();

private:
    void reload();
    bool seeAll(int section) const;
    bool sectionLoading(int section) const;

    QPointer<HomeShellState> m_shell;
    bool m_dark = false;
    std::optional<ConversationThread> m_thread;
    QList<SharedMediaItem> m_items[3];
    qint64 m_counts[3] = {0, 0, 0};
};

// The see-all dialog of one shared category: its page so far, the first load
// (started once, again when another page load kept it from running), "Load
// more" with the merge, and the error with its retry. Answers that arrive
// after the dialog closed change nothing.
class SharedContentDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(HomeShellState *shellState READ shellState WRITE setShellState NOTIFY pageChanged)
    // 0 media, 1 files, 2 links.
    Q_PROPERTY(int category READ category WRITE setCategory NOTIFY pageChanged)
    Q_PROPERTY(QVariantList items READ items NOTIFY pageChanged)
    Q_PROPERTY(QString count READ count NOTIFY pageChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY pageChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY flagsChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY flagsChanged)
    Q_PROPERTY(QString error READ error NOTIFY flagsChanged)

public:
    explicit SharedContentDialogState(QObject *parent = nullptr);
    ~SharedContentDialogState() override;

    HomeShellState *shellState() const { return m_shell; }
    void setShellState(HomeShellState *state);
    int category() const { return int(m_category); }
    void setCategory(int category);

    QVariantList items() const;
    QString count() const;
    bool hasMore() const { return m_page && m_page->hasMore(); }
    bool loading() const { return m_loading; }
    // Its own load more, or any page load of the workspace.
    bool loadingMore() const;
    const QString &error() const { return m_error; }
    const std::optional<SharedMediaPage> &page() const { return m_page; }

    // The dialog opened: it starts from the overview when that is a page of
    // this category, else it starts the first load.
    Q_INVOKABLE void open();
    Q_INVOKABLE void loadMore();
    // The error banner's "Retry": the first load again while nothing is
    // shown, else load more.
    Q_INVOKABLE void retry();
    // The dialog closed: later answers are dropped.
    Q_INVOKABLE void close();

signals:
    void pageChanged();
    void flagsChanged();

private:
    QCoro::Task<void> firstLoad(quint64 session);
    QCoro::Task<void> nextPage(quint64 session);
    void startFirstLoad();
    void onShellChanged();

    QPointer<HomeShellState> m_shell;
    SharedContent::Category m_category = SharedContent::Category::media;
    std::optional<SharedMediaPage> m_page;
    bool m_firstLoadStarted = false;
    bool m_waitingForPageLoad = false;
    bool m_loading = false;
    bool m_loadingMore = false;
    QString m_error;
    // Each opening is a session; answers of another session are dropped.
    quint64 m_session = 0;
    bool m_open = false;
};
