/*
 * Turns the view's reports about position, counts and loading flags into requests for the next
 * page. A load is judged by comparing the loaded count at its start and end, so setLoadedCount()
 * has to come before setLoadingMore(false); otherwise a good page looks empty and stalls the
 * follow-up.
 */
#include "workspace/ListPager.h"

void ListPager::changed(bool check)
{
    emit pagingChanged();
    if (check)
        emit checkAfterFrame();
}

void ListPager::setHasMore(bool hasMore)
{
    if (hasMore == m_hasMore)
        return;
    m_hasMore = hasMore;
    changed(true);
}

void ListPager::setLoadingMore(bool loading)
{
    if (loading == m_loadingMore)
        return;
    m_loadingMore = loading;
    if (loading) {
        // request() has normally stored the count already; this serves a load that was started
        // without it. From 50 rows, ending with 80 goes on and ending with 50 stalls.
        if (m_loadedAtRequest < 0)
            m_loadedAtRequest = m_loadedCount;
    } else {
        // A page that added nothing ends the automatic follow-up.
        if (m_loadedAtRequest >= 0 && m_loadedCount <= m_loadedAtRequest)
            m_stalled = true;
        m_loadedAtRequest = -1;
    }
    changed(true);
}

void ListPager::setReloading(bool reloading)
{
    if (reloading == m_reloading)
        return;
    m_reloading = reloading;
    if (!reloading)
        m_stalled = false; // a new list, a new follow-up
    // No check at the start, since canLoad() refuses while the list reloads.
    changed(!reloading);
}

void ListPager::setShownCount(int count)
{
    if (count == m_shownCount)
        return;
    m_shownCount = count;
    changed(true);
}

void ListPager::setLoadedCount(int count)
{
    if (count == m_loadedCount)
        return;
    m_loadedCount = count;
    changed(false);
}

void ListPager::setThreshold(double threshold)
{
    if (threshold == m_threshold)
        return;
    m_threshold = threshold;
    changed(false);
}

void ListPager::request()
{
    // Stored before the signal, because a directly connected receiver may start and even finish
    // the load inside it.
    m_loadedAtRequest = m_loadedCount;
    emit loadMore();
}

void ListPager::positionChanged(double spaceBelow, bool byMember)
{
    if (byMember && m_stalled) {
        m_stalled = false;
        emit pagingChanged();
    }
    if (m_stalled || !canLoad())
        return;
    if (spaceBelow < m_threshold)
        request();
}

void ListPager::frameChecked(double spaceBelow, bool scrollable)
{
    if (m_stalled || !canLoad())
        return;
    if (!scrollable || spaceBelow < m_threshold)
        request();
}

void ListPager::restart()
{
    m_stalled = false;
    // With no stored count, a load of the earlier list that ends later cannot stall the new one.
    m_loadedAtRequest = -1;
    changed(true);
}
