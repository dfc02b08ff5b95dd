/*
 * Drives the signed-in workspace for its QML views: it passes the member's actions to
 * HomeShellState, derives the layout from that state, shows one notice at a time and opens dialogs
 * that coroutines can wait for. setRootState() has to come before start(), which hooks up the
 * session and loads the state. When the session ends, or the object is destroyed, dispose() closes
 * the workspace for good and m_disposed keeps later actions from reaching the state. The dialog
 * methods meet in openModal(), which waits under an id until finishModal() delivers the view's
 * answer.
 */
#include "workspace/WorkspaceController.h"

#include "auth/AuthController.h"
#include "chat/api/ChatApiClient.h"
#include "core/AppPreferences.h"
#include "core/AppRootState.h"
#include "core/DetachedTask.h"
#include "stories/CreateStoryState.h"
#include "stories/WorkspaceStories.h"
#include "workspace/ConnectedAccountsOpener.h"
#include "workspace/EmojiCatalog.h"
#include "workspace/GroupMembersOpener.h"
#include "workspace/WorkspaceRules.h"

#include <QCoroSignal>

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QSettings>
#include <QStandardPaths>

using Section = HomeShellState::WorkspaceSection;

namespace {

// Does not look whether the view exists, unlike featurePage(), whose callers must cope with an
// empty address.
QUrl workspaceView(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Workspace/%1.qml").arg(name));
}

// A feature's page, when its folder is built into the program.
QUrl featurePage(const QString &module, const QString &view)
{
    // QFile needs the resource path with its leading colon; putting "qrc" in front turns
    // ":/qt/qml/..." into the "qrc:/qt/qml/..." form that QML loads.
    const QString path = QStringLiteral(":/qt/qml/Parlohaus/%1/%2.qml").arg(module, view);
    return QFile::exists(path) ? QUrl(QStringLiteral("qrc") + path) : QUrl();
}

} // namespace

// What a step waiting for a modal view listens to.
class ModalWaiter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Set together with `result` before the signal goes out, so that openModal() can tell an
    // answer that came while it was still emitting modalRequested.
    bool done = false;
    QVariant result;

signals:
    void finished(const QVariant &result);
};

// The later initialisers use m_state, so it must stay declared ahead of the members built from it.
WorkspaceController::WorkspaceController(QObject *parent)
    : QObject(parent),
      m_state(new HomeShellState(this, this)),
      m_stories(new WorkspaceStories(m_state, this, this, this)),
      m_calls(new CallsWorkspace(m_state, this, this)),
      m_conversationEntries(new ConversationEntryModel(
          ConversationEntryModel::Kind::conversations, m_state->filteredConversationModel(), this)),
      m_contactEntries(
          new ConversationEntryModel(ConversationEntryModel::Kind::contacts, m_state->contactModel(), this))
{
    // From here the state calls back into this object for its notices and dialogs.
    m_state->setNoticePresenter(this);
    m_state->setDialogs(this);
    m_state->setStoryStrip(m_stories);
    m_calls->install();
    setPanel(WorkspacePanel::groupMembers, groupMembersOpener(this));
    // The contact panel's profile, report and block entries run the
    // workspace's own user-safety actions on the open conversation's peer.
    {
        // The three actions capture a guarded pointer, so one that is run after the state is gone
        // does nothing.
        const QPointer<HomeShellState> state(m_state);
        m_state->setUserSafetyActions({[state] {
                                           if (state)
                                               state->openActiveProfilePage();
                                       },
            [state] {
                if (state)
                    state->startReportActiveUser();
            },
            [state] {
                if (state)
                    state->startToggleBlockActiveUser();
            }});
    }
    m_noticeTimer.setSingleShot(true);
    connect(&m_noticeTimer, &QTimer::timeout, this, &WorkspaceController::hideNotice);
    // Both signals can change what updateLayout() reads: the section, the open thread, the
    // selected ids or the panel flags.
    connect(m_state, &HomeShellState::viewChanged, this, &WorkspaceController::updateLayout);
    connect(m_state, &HomeShellState::conversationChanged, this, &WorkspaceController::updateLayout);
    updateLayout();
}

WorkspaceController::~WorkspaceController()
{
    // Does nothing when the session's end has already disposed the workspace; otherwise it answers
    // the dialogs still open.
    dispose();
}

void WorkspaceController::setRootState(AppRootState *root)
{
    // The root is fixed once start() has run, because start() takes the session controller from it
    // and connects to its signals.
    if (m_started || root == m_root)
        return;
    m_root = root;
    emit rootChanged();
}

// Runs once at most. Without a root there is no session to check, and the state is initialised all
// the same.
void WorkspaceController::start()
{
    if (m_started || m_disposed)
        return;
    m_started = true;
    if (m_root) {
        // Stays null when the root's session controller is of another class; the sign-in check
        // below is then skipped.
        m_auth = qobject_cast<AuthController *>(m_root->sessionController());
        connect(m_root, &AppRootState::rebuilt, this, &WorkspaceController::onRootRebuilt);
        m_state->setAppSettings(m_root->appSettings());
        m_state->setLanguage(m_root->languageCode());
    }
    if (m_auth) {
        // An opener given through setAccountsDialog() before the start is kept; this is the
        // default.
        if (!m_openAccounts)
            setAccountsDialog(connectedAccountsOpener(m_auth));
        connect(m_auth, &SessionController::changed, this, &WorkspaceController::onSessionChanged);
        // A workspace started without a signed-in member is ended at once, before initialize(). It
        // cannot be started again, as m_started and m_disposed both stay set.
        if (m_auth->status() != AuthStatus::authenticated) {
            dispose();
            return;
        }
    }
    m_state->initialize();
    emit sessionUpdated();
}

void WorkspaceController::dispose()
{
    if (m_disposed)
        return;
    // Set before anything else, so that a call coming back in from the steps below finds the
    // workspace ended and returns.
    m_disposed = true;
    m_state->dispose();
    m_noticeTimer.stop();
    if (m_root)
        disconnect(m_root, nullptr, this, nullptr);
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    // Steps waiting for a modal view resume with no answer; they find the
    // workspace ended and stop.
    const QList<int> open = m_modals.keys();
    // keys() gave a copy, so finishModal() may take entries out of m_modals during the loop.
    for (int id : open)
        finishModal(id, QVariant());
    emit sessionUpdated();
}

void WorkspaceController::onSessionChanged()
{
    if (m_disposed)
        return;
    // Any status but authenticated ends the workspace; a change within a valid session is passed
    // on to the state.
    if (!m_auth || m_auth->status() != AuthStatus::authenticated) {
        dispose();
        return;
    }
    m_state->sessionChanged();
    emit sessionUpdated();
}

void WorkspaceController::onRootRebuilt()
{
    if (m_disposed)
        return;
    // The root rebuilds first when the session ends: the workspace ends
    // before anything else can run for it.
    if (m_auth && m_auth->status() != AuthStatus::authenticated) {
        dispose();
        return;
    }
    // start() connects this slot to the root's own signal, so m_root is set here.
    m_state->setAppSettings(m_root->appSettings());
    m_state->setLanguage(m_root->languageCode());
    emit rootChanged();
}

void WorkspaceController::setAccountsDialog(AccountsDialogOpener open)
{
    m_openAccounts = std::move(open);
    emit hooksChanged();
}

// The order matters: sectionTitleKey() uses the section number as an index into this list, so 1
// gives "calls".
QVariantList WorkspaceController::sectionItems()
{
    const auto item = [](const char *key, const char *icon) {
        return QVariantMap{
            {QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("icon"), QString::fromLatin1(icon)}};
    };
    return {item("chats", "chat"), item("calls", "call"), item("contacts", "people"), item("settings", "settings"),
        item("help_support", "help")};
}

QVariantList WorkspaceController::filterLabels()
{
    return {QStringLiteral("All"), QStringLiteral("Unread"), QStringLiteral("Pinned"), QStringLiteral("Archive")};
}

// ---- session ----------------------------------------------------------------------

QString WorkspaceController::sessionToken() const
{
    // && binds tighter than ?:, so a missing controller and a missing session both give an empty
    // text. The three getters below work the same way.
    return m_auth && m_auth->session() ? m_auth->session()->token : QString();
}

QString WorkspaceController::currentUserId() const
{
    return m_auth && m_auth->session() ? m_auth->session()->user.userId : QString();
}

QString WorkspaceController::currentUserName() const
{
    return m_auth && m_auth->session() ? m_auth->session()->user.userName : QString();
}

QString WorkspaceController::currentUserPicture() const
{
    // An empty text can mean no session as well as a user without a picture.
    return m_auth && m_auth->session() ? m_auth->session()->user.userPicture.value_or(QString()) : QString();
}

bool WorkspaceController::signedIn() const
{
    // Looks at whether a session is held, not at the status that start() and onSessionChanged()
    // check.
    return m_auth && m_auth->session().has_value();
}

QString WorkspaceController::themeMode() const
{
    return m_root ? m_root->themeModeName() : QStringLiteral("system");
}

AppSettings WorkspaceController::appSettings() const
{
    return m_root ? m_root->appSettings() : AppSettings::defaults();
}

// ---- layout and router -------------------------------------------------------------

void WorkspaceController::setInnerWidth(double width)
{
    if (width == m_innerWidth)
        return;
    m_innerWidth = width;
    updateLayout();
}

// Collects the state's values into one input, lets layoutWorkspace() decide and announces only
// real differences, so it can be called after any change.
void WorkspaceController::updateLayout()
{
    WorkspaceLayoutInput in;
    in.innerWidth = m_innerWidth;
    in.section = m_state->section();
    in.hasThread = m_state->hasOpenThread();
    // A non-blank conversation or user id is enough, so an entry counts as selected even while
    // hasOpenThread() is still false.
    in.selected = in.hasThread || !m_state->openConversationIdValue().trimmed().isEmpty()
        || !m_state->openUserIdValue().trimmed().isEmpty();
    in.listRequested = m_state->listRequested();
    in.infoPanelOpen = m_state->infoPanelOpen();
    const WorkspaceLayout next = layoutWorkspace(in);
    if (!(next == m_layout)) {
        m_layout = next;
        emit layoutChanged();
    }
    // Comes after the layout, so a listener to sectionRouted finds m_layout up to date. The new
    // section is stored before the signal, which keeps a nested call from announcing it again.
    if (m_routedSection != m_state->section()) {
        m_routedSection = m_state->section();
        emit sectionRouted();
    }
}

bool WorkspaceController::chatsOrContacts() const
{
    const auto section = Section(m_state->section());
    return section == Section::chats || section == Section::contacts;
}

QString WorkspaceController::sectionTitleKey() const
{
    const QVariantList items = sectionItems();
    const int section = m_state->section();
    // A section number outside the list gives an empty key instead of a failing at().
    if (section < 0 || section >= items.size())
        return QString();
    return items.at(section).toMap().value(QStringLiteral("key")).toString();
}

// Chats and contacts share one pane. The other sections give an empty address when their page is
// not among the resources, and so does an unknown number.
QUrl WorkspaceController::sectionPageUrl(int section)
{
    switch (Section(section)) {
    case Section::chats:
    case Section::contacts:
        return workspaceView(QStringLiteral("ConversationPane"));
    case Section::calls:
        return featurePage(QStringLiteral("Calls"), QStringLiteral("CallHistoryPanel"));
    case Section::settings:
        return featurePage(QStringLiteral("Settings"), QStringLiteral("SettingsPage"));
    case Section::helpSupport:
        return featurePage(QStringLiteral("Support"), QStringLiteral("SupportCenterPage"));
    }
    return QUrl();
}

// ---- actions -----------------------------------------------------------------------------

void WorkspaceController::focusSearch()
{
    if (m_disposed)
        return;
    // Chats and contacts only need their list requested; from another section the workspace moves
    // to chats first. The focus signal follows last, when the section has been asked for.
    if (chatsOrContacts())
        m_state->setListRequested(true);
    else
        m_state->selectSection(int(Section::chats));
    emit searchFocusRequested();
}

void WorkspaceController::selectSection(int index)
{
    if (!m_disposed)
        m_state->selectSection(index);
}

void WorkspaceController::submitSearch()
{
    // Searching starts here and not while typing: setSearchText() just stores the text and
    // announces it.
    if (!m_disposed)
        m_state->startSearch(m_searchText);
}

void WorkspaceController::selectEntry(const QString &conversationId, const QString &userId)
{
    if (m_disposed)
        return;
    // Drops an earlier showListColumn() request before the conversation is opened, so that the
    // layout no longer sees the list as asked for.
    m_state->setListRequested(false);
    m_state->startOpenConversation(conversationId, userId);
}

void WorkspaceController::startConversation()
{
    if (m_disposed)
        return;
    // Opens nothing itself: it leads to the contacts and asks for the search focus, and the choice
    // then arrives through selectEntry().
    m_state->selectSection(int(Section::contacts));
    emit searchFocusRequested();
}

void WorkspaceController::refresh()
{
    if (!m_disposed)
        m_state->startReloadListsAndStories();
}

void WorkspaceController::setFilter(int index)
{
    if (!m_disposed)
        m_state->setConversationFilter(index);
}

void WorkspaceController::loadMore()
{
    if (m_disposed)
        return;
    // Each section other than contacts falls to the conversation list.
    if (Section(m_state->section()) == Section::contacts)
        m_state->startLoadMoreContacts();
    else
        m_state->startLoadMoreConversations();
}

void WorkspaceController::showListColumn()
{
    if (!m_disposed)
        m_state->setListRequested(true);
}

void WorkspaceController::openInfoPanel()
{
    if (m_disposed || !m_state->hasOpenThread())
        return;
    // The state's panel flag is used where the layout docks the panel; otherwise the view is asked
    // to show the same information as a dialog. Without an open thread neither happens.
    if (chatsOrContacts() && infoPanelDocks())
        m_state->setInfoPanelOpen(true);
    else
        emit infoDialogRequested();
}

void WorkspaceController::closeInfoPanel()
{
    if (!m_disposed)
        m_state->setInfoPanelOpen(false);
}

// Handles the theme names, "dnd", "accounts" and "signout"; another value is ignored.
void WorkspaceController::chooseMenuEntry(const QString &value)
{
    if (m_disposed)
        return;
    if (value == QLatin1String("light") || value == QLatin1String("system") || value == QLatin1String("dark")) {
        if (m_root)
            m_root->changeThemeMode(value);
    } else if (value == QLatin1String("dnd")) {
        m_state->setDoNotDisturb(!m_state->doNotDisturb());
    } else if (value == QLatin1String("accounts")) {
        // m_accountsOpen holds from this click until the opener's coroutine ends, so a second
        // click does not open a second dialog.
        if (!m_openAccounts || m_accountsOpen)
            return;
        m_accountsOpen = true;
        // The coroutine lambda captures nothing on purpose: the lambda object is gone after this
        // statement, and captures would go with it, while parameters are kept in the coroutine's
        // own frame. The guarded pointer is checked after the wait because the workspace may have
        // been destroyed meanwhile.
        startDetached(
            [](QPointer<WorkspaceController> self, AccountsDialogOpener open) -> QCoro::Task<void> {
                co_await open(self.data());
                if (self)
                    self->m_accountsOpen = false;
            }(this, m_openAccounts),
            QStringLiteral("workspace:accounts"));
    } else if (value == QLatin1String("signout")) {
        // Only begins the sign-out; dispose() follows from onSessionChanged() once the status is
        // no longer authenticated.
        if (m_auth)
            m_auth->startSignOut();
    }
}

void WorkspaceController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
}

// ---- notices -------------------------------------------------------------------------------

void WorkspaceController::showNotice(const QString &text, int durationMs, std::optional<NoticeAction> action)
{
    if (m_disposed)
        return;
    // There is no queue: a new notice replaces the one on show, and starting the timer again gives
    // it its full duration.
    m_notice.shown = true;
    m_notice.text = text;
    m_notice.action = std::move(action);
    // A notice with an action stays until it is taken or dismissed.
    if (m_notice.action)
        m_noticeTimer.stop();
    else
        m_noticeTimer.start(durationMs);
    emit noticeChanged();
}

void WorkspaceController::hideNotice()
{
    if (!m_notice.shown)
        return;
    m_noticeTimer.stop();
    // Resetting also drops the stored action together with whatever its function captured.
    m_notice = Notice();
    emit noticeChanged();
}

void WorkspaceController::takeNoticeAction()
{
    // Copied first because hideNotice() clears m_notice. Hiding comes before running, so a notice
    // shown by the action itself is not wiped away.
    std::optional<NoticeAction> action = m_notice.action;
    hideNotice();
    if (action && action->run)
        action->run();
}

void WorkspaceController::dismissNotice()
{
    hideNotice();
}

// ---- modal views ------------------------------------------------------------------------------

QCoro::Task<QVariant> WorkspaceController::openModal(QUrl view, QVariantMap properties)
{
    // An invalid QVariant stands for "no answer" throughout; callers turn it into false, an empty
    // path or an empty optional.
    if (m_disposed)
        co_return QVariant();
    const int id = m_nextModalId++;
    // Not a child of the workspace: when the window goes, the workspace's end
    // answers every open view, and the resumption that answer queues on the
    // waiter must still run after the workspace is gone.
    QPointer<ModalWaiter> waiter = new ModalWaiter;
    // Must precede the signal: a view that answers while modalRequested is being delivered looks
    // up its id here.
    m_modals.insert(id, waiter.data());
    emit modalRequested(id, view, properties);
    // The view may have answered at once (it failed to open).
    if (waiter && waiter->done) {
        // In this case `finished` was emitted before anyone waited for it, and waiting now would
        // not end. The answer is copied out before the waiter that holds it is deleted.
        const QVariant answer = waiter->result;
        delete waiter.data();
        co_return answer;
    }
    // The awaited signal resumes this step through a call queued on the
    // waiter, so the waiter lives until then: ended earlier (a wait loop that
    // runs deferred deletions first), it would take the resumption with it.
    const std::optional<QVariant> result = co_await qCoro(waiter.data(), &ModalWaiter::finished);
    // The workspace may already be destroyed when this runs, so no member is touched from here on.
    // The dialog methods that await openModal() keep to the same rule after their own wait; new
    // code behind such a co_await has to as well.
    if (waiter)
        waiter->deleteLater();
    co_return result.value_or(QVariant());
}

void WorkspaceController::finishModal(int id, const QVariant &result)
{
    // take() removes the entry, so a second answer for the same id, or an unknown id, yields a
    // null pointer and is ignored.
    const QPointer<QObject> entry = m_modals.take(id);
    auto *waiter = qobject_cast<ModalWaiter *>(entry.data());
    if (!waiter || waiter->done)
        return;
    waiter->done = true;
    waiter->result = result;
    // The view is told to close before the waiting step is resumed, so a dialog opened by that
    // step comes after this one.
    emit modalClosed(id);
    // Resumes the waiting step, which ends the waiter.
    emit waiter->finished(result);
}

// ---- HomeShellDialogs ---------------------------------------------------------------------------

QCoro::Task<bool> WorkspaceController::confirm(ConfirmationRequest request)
{
    const QVariant answer = co_await openModal(workspaceView(QStringLiteral("ConfirmDialog")),
        QVariantMap{{QStringLiteral("title"), request.title}, {QStringLiteral("body"), request.body},
            {QStringLiteral("confirmLabel"), request.confirmLabel},
            {QStringLiteral("destructive"), request.destructive}, {QStringLiteral("confirmIcon"), request.confirmIcon},
            {QStringLiteral("cancelLabel"), request.cancelLabel}});
    // Only a true answer confirms: a dialog closed without one, or a workspace that ended, reads
    // as false.
    co_return answer.toBool();
}

QCoro::Task<std::optional<ReportChoiceResult>> WorkspaceController::chooseReport(
    QList<ReportChoice> choices, QString conversationName)
{
    // With nothing to choose from no dialog opens, and the caller gets the same result as for a
    // report without an answer.
    if (choices.isEmpty())
        co_return std::nullopt;
    const QVariant answer = co_await openModal(workspaceView(QStringLiteral("ReportDialog")),
        QVariantMap{{QStringLiteral("title"), WorkspaceText::reportDialogTitle(conversationName)},
            {QStringLiteral("choices"), WorkspaceText::reportDialogChoices(choices)}});
    co_return WorkspaceText::reportDialogAnswer(answer);
}

QCoro::Task<void> WorkspaceController::presentCallPage(ChatCallController *controller)
{
    if (!controller)
        co_return;
    // Keeps the QML engine from garbage-collecting the controller once the page lets go of it; its
    // lifetime stays with the C++ side.
    QQmlEngine::setObjectOwnership(controller, QQmlEngine::CppOwnership);
    co_await openModal(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Calls/CallSessionPage.qml")),
        QVariantMap{{QStringLiteral("controller"), QVariant::fromValue(controller)}});
}

namespace {

// Reads the answer of the file dialogs. No answer gives an empty list, and empty entries are
// dropped: "a.png", "" becomes just "a.png".
QStringList pickedPaths(const QVariant &answer)
{
    QStringList paths;
    for (const QVariant &path : answer.toList()) {
        if (!path.toString().isEmpty())
            paths.append(path.toString());
    }
    return paths;
}

} // namespace

QCoro::Task<QString> WorkspaceController::pickFile(ChatFileType type)
{
    const QVariant answer = co_await openModal(workspaceView(QStringLiteral("FilePickerDialog")),
        QVariantMap{{QStringLiteral("nameFilters"), WorkspaceText::fileNameFilters(type)},
            {QStringLiteral("multiple"), false}});
    const QStringList paths = pickedPaths(answer);
    // An empty text tells the caller that no file was picked.
    co_return paths.isEmpty() ? QString() : paths.first();
}

QCoro::Task<QStringList> WorkspaceController::pickFiles(ChatFileType type)
{
    const QVariant answer = co_await openModal(workspaceView(QStringLiteral("FilePickerDialog")),
        QVariantMap{
            {QStringLiteral("nameFilters"), WorkspaceText::fileNameFilters(type)}, {QStringLiteral("multiple"), true}});
    co_return pickedPaths(answer);
}

QCoro::Task<QString> WorkspaceController::chooseSavePath(QString title, QString proposedName)
{
    // The dialog proposes the name in the downloads folder; the name never
    // holds a separator, so it cannot point elsewhere.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Not every system names a downloads folder; the home folder then takes its place.
    if (folder.isEmpty())
        folder = QDir::homePath();
    // The folder and the proposed file are handed over separately as file addresses:
    // "/home/me/Downloads" and "plan.pdf" propose "/home/me/Downloads/plan.pdf".
    const QVariant answer = co_await openModal(workspaceView(QStringLiteral("SaveFileDialog")),
        QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("folder"), QUrl::fromLocalFile(folder)},
            {QStringLiteral("proposedFile"), QUrl::fromLocalFile(QDir(folder).filePath(proposedName))}});
    const QStringList paths = pickedPaths(answer);
    co_return paths.isEmpty() ? QString() : paths.first();
}

void WorkspaceController::downloadSharedItem(const SharedMediaItem &item)
{
    if (m_disposed)
        return;
    // The workspace is itself a SaveFileChooser, through chooseSavePath(), and serves unless
    // another one was set.
    SaveFileChooser *chooser = m_saveChooser ? m_saveChooser : this;
    // The leading :: selects the free function; without it the name would mean this method. The
    // item is passed by value into the coroutine, so the caller's reference need not outlive this
    // call.
    startDetached(::downloadSharedItem(QPointer<QObject>(this), chooser, item), QStringLiteral("shared:download"));
}

QCoro::Task<std::optional<QJsonObject>> WorkspaceController::pickFromMediaLibrary(MediaLibraryRequest request)
{
    const QVariant answer
        = co_await openModal(QUrl(QStringLiteral("qrc:/qt/qml/Parlohaus/Chat/state/MediaLibraryPicker.qml")),
            QVariantMap{{QStringLiteral("apiClient"), QVariant::fromValue<QObject *>(m_state->chatApi())},
                {QStringLiteral("token"), request.token}, {QStringLiteral("path"), request.path},
                {QStringLiteral("title"), request.title}, {QStringLiteral("libraryEnabled"), request.libraryTab},
                {QStringLiteral("trendingEnabled"), request.trendingTab}});
    const QVariantMap chosen = answer.toMap();
    // An empty map covers both a closed picker and an ended workspace, so a real choice has to
    // carry at least one entry.
    if (chosen.isEmpty())
        co_return std::nullopt;
    co_return QJsonObject::fromVariantMap(chosen);
}

void WorkspaceController::setPanel(WorkspacePanel panel, PanelOpener open)
{
    // An empty opener unregisters the panel, and a second one for the same panel replaces the
    // first, as for the group members set in the constructor.
    if (open)
        m_panels.insert(int(panel), std::move(open));
    else
        m_panels.remove(int(panel));
    emit hooksChanged();
}

QCoro::Task<void> WorkspaceController::showPanel(
    WorkspacePanel panel, QString token, std::optional<ConversationThread> thread)
{
    // A panel nobody registered is not offered; asked anyway, it closes at once.
    const PanelOpener open = m_panels.value(int(panel));
    // `open` is a copy, so setPanel() may replace or remove the registered opener during the wait
    // without destroying the one that is running.
    if (!open || m_disposed)
        co_return;
    co_await open(std::move(token), std::move(thread));
}

QCoro::Task<void> WorkspaceController::showStoryManager(QString token)
{
    co_await showPanel(WorkspacePanel::storyManager, std::move(token), std::nullopt);
}

QCoro::Task<void> WorkspaceController::showPagesInbox(QString token)
{
    co_await showPanel(WorkspacePanel::pagesInbox, std::move(token), std::nullopt);
}

QCoro::Task<void> WorkspaceController::showGroupMembers(QString token, ConversationThread thread)
{
    co_await showPanel(WorkspacePanel::groupMembers, std::move(token), std::move(thread));
}

// ---- recent emoji ---------------------------------------------------------------------------------

QStringList WorkspaceController::recentEmoji() const
{
    AppPreferences *preferences = m_root ? m_root->preferences() : nullptr;
    // Without a root, preferences or a store the list is simply empty.
    if (!preferences || !preferences->store())
        return {};
    return preferences->store()->value(recentEmojiKey).toStringList();
}

void WorkspaceController::recordEmoji(const QString &emoji)
{
    AppPreferences *preferences = m_root ? m_root->preferences() : nullptr;
    if (!preferences || emoji.isEmpty())
        return;
    // Builds on what the store holds at this moment, so there is no second copy of the list to
    // keep in step.
    const QStringList next = withRecentEmoji(recentEmoji(), emoji);
    try {
        preferences->writeValue(recentEmojiKey, next);
    } catch (const std::exception &) {
        // A store that cannot be written keeps the list for this run only.
    }
    // Sent after a failed write too; listeners read the list again through recentEmoji().
    emit recentEmojiChanged();
}

// ---- StoryDialogs ------------------------------------------------------------------------------

// The story viewer and the composers are the stories module's views; while
// the layered composer is not part of the program, the simple dialog stands
// in for it.
QCoro::Task<void> WorkspaceController::showStoryViewer(StoryViewerRequest request)
{
    const QUrl view = featurePage(QStringLiteral("Stories"), QStringLiteral("StoryViewerDialog"));
    // When the viewer is not among the resources the request ends quietly, without a dialog.
    if (view.isEmpty())
        co_return;
    QVariantList reactionTypes;
    // Each type is wrapped on its own so that QML receives a plain list of values; as_const keeps
    // the loop from detaching the shared list.
    for (const ReactionType &type : std::as_const(request.reactionTypes))
        reactionTypes.append(QVariant::fromValue(type));
    co_await openModal(view,
        QVariantMap{{QStringLiteral("story"), QVariant::fromValue(request.story)},
            {QStringLiteral("sessionToken"), request.token}, {QStringLiteral("currentUserId"), request.currentUserId},
            {QStringLiteral("reactionTypes"), reactionTypes},
            {QStringLiteral("stories"), QVariant::fromValue(static_cast<QObject *>(request.stories))}});
}

bool WorkspaceController::hasLayeredComposer() const
{
    // The same test as in showStoryComposer(), so a true answer here means that call finds its
    // view.
    return !featurePage(QStringLiteral("Stories"), QStringLiteral("StoryComposer")).isEmpty();
}

QCoro::Task<bool> WorkspaceController::showStoryComposer(QString token, AppCapabilities capabilities)
{
    const QUrl view = featurePage(QStringLiteral("Stories"), QStringLiteral("StoryComposer"));
    // A missing view gives the same false as a composer closed without publishing.
    if (view.isEmpty())
        co_return false;
    const QVariant published = co_await openModal(view,
        QVariantMap{{QStringLiteral("sessionToken"), token},
            {QStringLiteral("capabilities"), QVariant::fromValue(capabilities)}});
    co_return published.toBool();
}

QCoro::Task<bool> WorkspaceController::showCreateStory(CreateStoryState *state)
{
    const QUrl view = featurePage(QStringLiteral("Stories"), QStringLiteral("CreateStoryDialog"));
    // `state` is borrowed: the dialog works on the caller's object, which has to live until the
    // answer is in.
    if (view.isEmpty() || !state)
        co_return false;
    const QVariant published = co_await openModal(
        view, QVariantMap{{QStringLiteral("dialogState"), QVariant::fromValue(static_cast<QObject *>(state))}});
    co_return published.toBool();
}

#include "WorkspaceController.moc"
