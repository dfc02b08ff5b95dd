#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// When a list asks for its next page. The view reports the space still to
// scroll below what is visible; the pager answers with loadMore():
// - while the position changes, when that space is under the threshold;
// - after a frame in which the shown rows or the paging flags changed, also
//   when the list does not scroll at all, so that a short first page is
//   followed by the next at once.
// Never while a page loads or when the server said there is no more. A load
// that adds no rows (it failed, or brought only known rows) stops the
// automatic follow-up until the member scrolls or the list reloads, so a
// failing server is not asked again and again.
class ListPager : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(bool hasMore READ hasMore WRITE setHasMore NOTIFY pagingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore WRITE setLoadingMore NOTIFY pagingChanged)
    // The first load of the list (a new list starts the follow-up afresh).
    Q_PROPERTY(bool reloading READ reloading WRITE setReloading NOTIFY pagingChanged)
    // The rows the list shows, and the rows loaded (before any filter).
    Q_PROPERTY(int shownCount READ shownCount WRITE setShownCount NOTIFY pagingChanged)
    Q_PROPERTY(int loadedCount READ loadedCount WRITE setLoadedCount NOTIFY pagingChanged)
    Q_PROPERTY(double threshold READ threshold WRITE setThreshold NOTIFY pagingChanged)
    // The automatic follow-up waits for the member.
    Q_PROPERTY(bool stalled READ stalled NOTIFY pagingChanged)

public:
    static constexpr double defaultThreshold = 220;

    using QObject::QObject;

    bool hasMore() const { return m_hasMore; }
    bool loadingMore() const { return m_loadingMore; }
    bool reloading() const { return m_reloading; }
    int shownCount() const { return m_shownCount; }
    int loadedCount() const { return m_loadedCount; }
    double threshold() const { return m_threshold; }
    bool stalled() const { return m_stalled; }
    void setHasMore(bool hasMore);
    void setLoadingMore(bool loading);
    void setReloading(bool reloading);
    void setShownCount(int count);
    void setLoadedCount(int count);
    void setThreshold(double threshold);

    // The position changed; byMember when the member moved the list (a drag,
    // the wheel, a key).
    Q_INVOKABLE void positionChanged(double spaceBelow, bool byMember);
    // The check after a frame (see checkAfterFrame()).
    Q_INVOKABLE void frameChecked(double spaceBelow, bool scrollable);
    // Another list is shown: its follow-up starts afresh.
    Q_INVOKABLE void restart();

signals:
    void loadMore();
    // The view runs frameChecked() once the list has laid out its rows.
    void checkAfterFrame();
    void pagingChanged();

private:
    bool canLoad() const { return m_hasMore && !m_loadingMore && !m_reloading; }
    void request();
    void changed(bool check);

    bool m_hasMore = false;
    bool m_loadingMore = false;
    bool m_reloading = false;
    int m_shownCount = 0;
    int m_loadedCount = 0;
    double m_threshold = defaultThreshold;
    bool m_stalled = false;
    // The rows loaded when the current page was asked for.
    int m_loadedAtRequest = -1;
};
