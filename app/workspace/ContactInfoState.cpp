/*
 * Feeds the contact info panel and its shared content dialog from the shell's open conversation.
 * ContactInfoState takes a snapshot of the thread, items and counts in reload(), and its getters
 * combine that with the shell's current loading state. SharedContentDialogState holds its own
 * page, taken from the shell's overview or loaded, and extends it with further pages. Its
 * coroutines carry the session number they started with; open() and close() raise m_session, so a
 * late answer is dropped.
 */
#include "workspace/ContactInfoState.h"

#include "core/DetachedTask.h"
#include "i18n/AppTranslations.h"
#include "workspace/ConversationPaneRules.h"

#include <QVariantMap>

#include <algorithm>

using SharedContent::Category;

namespace {

// The position in this array is the section index of m_items and m_counts: 0 media, 1 files, 2
// links.
constexpr Category sections[3] = {Category::media, Category::files, Category::links};

} // namespace

// ---- ContactInfoState -------------------------------------------------------------------------

ContactInfoState::ContactInfoState(QObject *parent) : QObject(parent)
{ }

void ContactInfoState::setShellState(HomeShellState *state)
{
    if (state == m_shell)
        return;
    // The old shell is disconnected first; otherwise its signals would go on triggering updates
    // here after the switch.
    if (m_shell)
        m_shell->disconnect(this);
    m_shell = state;
    if (m_shell) {
        connect(m_shell, &HomeShellState::conversationChanged, this, &ContactInfoState::reload);
        // A hooks change only makes the bindings read again; the stored thread, items and counts
        // stay as they are.
        connect(m_shell, &HomeShellState::hooksChanged, this, &ContactInfoState::changed);
    }
    emit shellStateChanged();
    // Runs for a null shell too, which clears the thread left from the old one.
    reload();
}

void ContactInfoState::setDark(bool dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}

void ContactInfoState::reload()
{
    m_thread = m_shell ? m_shell->openThread() : std::nullopt;
    const std::optional<SharedMediaPage> overview = m_shell ? m_shell->sharedMedia() : std::nullopt;
    const QList<ChatMessage> messages = m_thread ? m_thread->messages() : QList<ChatMessage>();
    for (int i = 0; i < 3; ++i) {
        m_items[i] = SharedContent::categoryItems(sections[i], overview, messages, true);
        // Comes after the items because the count takes their number as an input.
        m_counts[i] = SharedContent::categoryCount(sections[i], overview, m_items[i].size());
    }
    emit changed();
}

bool ContactInfoState::seeAll(int section) const
{
    const std::optional<SharedMediaPage> overview = m_shell ? m_shell->sharedMedia() : std::nullopt;
    // The section indexes the arrays directly, so it must be 0 to 2.
    return SharedContent::seeAllAvailable(m_items[section].size(), m_counts[section],
        m_shell && m_shell->loadingSharedMedia(), overview && overview->hasMore());
}

bool ContactInfoState::sectionLoading(int section) const
{
    // A section that already has items does not count as loading, even while the shell is still
    // fetching.
    return m_shell && m_shell->loadingSharedMedia() && m_items[section].isEmpty();
}

bool ContactInfoState::direct() const
{
    return m_thread && PaneRules::isDirectConversation(*m_thread);
}

QString ContactInfoState::presence() const
{
    return m_thread ? PaneRules::presenceLabel(*m_thread) : QString();
}

QString ContactInfoState::aboutText() const
{
    if (!m_thread)
        return QString();
    const QString about = m_thread->about().trimmed();
    if (!about.isEmpty())
        return about;
    return m_thread->multipleRecipients() ? QStringLiteral("Group conversation")
                                          : translate(QStringLiteral("no_about_added_yet"));
}

bool ContactInfoState::hasAbout() const
{
    return m_thread && !m_thread->about().trimmed().isEmpty();
}

QVariantList ContactInfoState::socialLinks() const
{
    QVariantList links;
    if (!m_thread)
        return links;
    for (const SocialLink &link : m_thread->socialLinks()) {
        // Normalised first, because both the brand colour and the icon are looked up by this name.
        const QString platform = ContactPanelRules::normalizedPlatform(link.platform());
        const std::optional<QColor> colour = ContactPanelRules::socialBrandColor(platform, m_dark);
        links << QVariantMap{
            {QStringLiteral("url"), link.url()},
            {QStringLiteral("label"), link.label()},
            {QStringLiteral("icon"),
                QStringLiteral("qrc:/assets/social/%1.svg").arg(ContactPanelRules::socialIconName(platform))},
            // Empty: the brand colour of the theme.
            {QStringLiteral("color"), colour ? colour->name() : QString()},
        };
    }
    return links;
}

bool ContactInfoState::showProfile() const
{
    // A profile address is enough for any thread. A user name counts only without multiple
    // recipients, so a group that has a user name but no address shows no profile.
    return m_thread
        && (!m_thread->profileUrl().trimmed().isEmpty()
            || (!m_thread->multipleRecipients() && !m_thread->userName().trimmed().isEmpty()));
}

bool ContactInfoState::callEnabled() const
{
    return m_thread && m_shell && !m_shell->callStarting() && !m_thread->isBlocked();
}

QVariantList ContactInfoState::variants(const QList<SharedMediaItem> &items)
{
    QVariantList list;
    list.reserve(items.size());
    for (const SharedMediaItem &item : items)
        list << QVariant::fromValue(item);
    return list;
}

// ---- SharedContentDialogState -------------------------------------------------------------------

SharedContentDialogState::SharedContentDialogState(QObject *parent) : QObject(parent)
{ }

SharedContentDialogState::~SharedContentDialogState()
{
    ++m_session;
}

void SharedContentDialogState::setShellState(HomeShellState *state)
{
    if (state == m_shell)
        return;
    if (m_shell)
        m_shell->disconnect(this);
    m_shell = state;
    if (m_shell)
        connect(m_shell, &HomeShellState::conversationChanged, this, &SharedContentDialogState::onShellChanged);
    emit pageChanged();
}

void SharedContentDialogState::setCategory(int category)
{
    // Clamped before the cast: 7 becomes 2 and -1 becomes 0.
    const auto next = Category(std::clamp(category, 0, 2));
    if (next == m_category)
        return;
    m_category = next;
    emit pageChanged();
}

QVariantList SharedContentDialogState::items() const
{
    if (!m_page)
        return {};
    // Only the loaded page supplies items here; the chat's messages, which the panel also passes
    // in, are left out.
    return ContactInfoState::variants(SharedContent::categoryItems(m_category, m_page, {}, false));
}

QString SharedContentDialogState::count() const
{
    std::optional<SharedMediaPage> source = m_page;
    // Until the dialog has a page of its own, the shell's overview is the source of the count,
    // with 0 items shown.
    if (!source && m_shell)
        source = m_shell->sharedMedia();
    const qsizetype shown = m_page ? SharedContent::categoryItems(m_category, m_page, {}, false).size() : 0;
    return QString::number(SharedContent::categoryCount(m_category, source, shown));
}

bool SharedContentDialogState::loadingMore() const
{
    return m_loadingMore || (m_shell && m_shell->loadingSharedMediaPage());
}

void SharedContentDialogState::open()
{
    // Retires coroutines of an earlier opening, so their answers cannot land in the state that is
    // reset below.
    ++m_session;
    m_open = true;
    m_page.reset();
    m_error.clear();
    m_loadingMore = false;
    m_waitingForPageLoad = false;
    const std::optional<SharedMediaPage> overview = m_shell ? m_shell->sharedMedia() : std::nullopt;
    // The overview serves as the first page only when it is for the chosen category; m_loading
    // then starts out false and no request is sent.
    if (overview && overview->category() == SharedContent::categoryName(m_category))
        m_page = overview;
    m_firstLoadStarted = m_page.has_value();
    m_loading = !m_page;
    emit pageChanged();
    emit flagsChanged();
    if (!m_firstLoadStarted)
        startFirstLoad();
}

void SharedContentDialogState::close()
{
    // A request still running is not cancelled; its answer no longer matches the session and is
    // ignored.
    ++m_session;
    m_open = false;
    m_waitingForPageLoad = false;
}

void SharedContentDialogState::startFirstLoad()
{
    m_firstLoadStarted = true;
    m_loading = true;
    m_error.clear();
    emit flagsChanged();
    // Another page load would make this one answer nothing: wait for it.
    if (m_shell && m_shell->loadingSharedMediaPage()) {
        // m_loading stays true during the wait, and onShellChanged calls this method again once
        // the shell's page load is over.
        m_waitingForPageLoad = true;
        return;
    }
    m_waitingForPageLoad = false;
    startDetached(firstLoad(m_session), QStringLiteral("shared:first-load"));
}

void SharedContentDialogState::onShellChanged()
{
    // Restarts only a load that was put off, and only while the dialog is open; other conversation
    // changes just refresh the flags.
    if (m_open && m_waitingForPageLoad && m_shell && !m_shell->loadingSharedMediaPage())
        startFirstLoad();
    emit flagsChanged();
}

QCoro::Task<void> SharedContentDialogState::firstLoad(quint64 session)
{
    // This object may be destroyed during the await, after which `this` dangles; the QPointer is
    // then null.
    QPointer<SharedContentDialogState> self(this);
    if (!m_shell)
        co_return;
    try {
        const std::optional<SharedMediaPage> answer
            = co_await m_shell->loadSharedMediaPage(SharedContent::categoryName(m_category));
        // The pointer is tested first because reading m_session needs a living object. If the load
        // began in session 4 and the dialog was closed and reopened, m_session is 6, and returning
        // here leaves the new opening's page and flags untouched.
        if (!self || session != m_session)
            co_return;
        // An empty answer is not treated as an error: m_page stays unset, and retry() then begins
        // a first load again.
        if (answer)
            m_page = answer;
        m_loading = false;
    } catch (const std::exception &error) {
        if (!self || session != m_session)
            co_return;
        m_loading = false;
        m_error = QString::fromUtf8(error.what());
    }
    emit pageChanged();
    emit flagsChanged();
}

void SharedContentDialogState::loadMore()
{
    // loadingMore() also covers a page load the shell runs for someone else. A page without a next
    // offset ends the paging.
    if (!m_open || m_loading || loadingMore() || !m_page || !m_page->nextOffset())
        return;
    m_loadingMore = true;
    m_error.clear();
    emit flagsChanged();
    startDetached(nextPage(m_session), QStringLiteral("shared:load-more"));
}

QCoro::Task<void> SharedContentDialogState::nextPage(quint64 session)
{
    QPointer<SharedContentDialogState> self(this);
    if (!m_shell)
        co_return;
    try {
        const std::optional<SharedMediaPage> answer
            = co_await m_shell->loadSharedMediaPage(SharedContent::categoryName(m_category), *m_page->nextOffset());
        if (!self || session != m_session)
            co_return;
        // The new page is merged with the held one instead of replacing it; an empty answer leaves
        // the held page as it was.
        if (answer)
            m_page = SharedContent::mergePages(m_page, *answer);
        m_loadingMore = false;
    } catch (const std::exception &error) {
        if (!self || session != m_session)
            co_return;
        m_loadingMore = false;
        // The page survives a failure, so its items stay on show and retry() asks for the same
        // offset again.
        m_error = QString::fromUtf8(error.what());
    }
    emit pageChanged();
    emit flagsChanged();
}

void SharedContentDialogState::retry()
{
    if (!m_open || m_loading || loadingMore())
        return;
    // Whether a page is held tells which load to repeat: the first one, or the one for the next
    // offset.
    if (!m_page)
        startFirstLoad();
    else
        loadMore();
}
