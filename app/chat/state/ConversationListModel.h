/*
 * Declares the conversation rows and a proxy that filters them. The list model identifies rows by
 * conversation id and offers single fields as well as the whole summary as roles. The proxy holds
 * just the filter number and reads the summaries from its source, and its rule is a static
 * function that works without a model.
 */
#pragma once

#include "chat/model/ConversationSummary.h"
#include "core/KeyedListModel.h"

#include <QSortFilterProxyModel>
#include <QtQml/qqmlregistration.h>

// The loaded conversation list, keyed by conversation id.
class ConversationListModel : public KeyedListModel<ConversationSummary>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation list belongs to the workspace state.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ConversationIdRole = Qt::UserRole + 1,
        UserIdRole,
        NameRole,
        PictureRole,
        IsGroupRole,
        SeenRole,
        IsPinnedRole,
        IsMutedRole,
        IsArchivedRole,
        UserIsOnlineRole,
        TimeRole,
        TimeAgoRole,
        PreviewRole,
        LastMessageIdRole,
        SummaryRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    // Trimmed, so " 42 " and "42" name the same row; HomeShellState::openConversationById() trims
    // in the same way when it looks for a conversation.
    QString keyOf(const ConversationSummary &value) const override { return value.conversationId().trimmed(); }
    void rowCountChanged() override { emit countChanged(); }
};

// The conversations one filter chip keeps, in the list's order:
// 0 All (not archived; also any unknown index), 1 Unread (not archived, not
// seen), 2 Pinned (not archived, pinned), 3 Archive (archived).
class ConversationFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The filtered list belongs to the workspace state.")
    Q_PROPERTY(int filter READ filter WRITE setFilter NOTIFY filterChanged)

public:
    explicit ConversationFilterModel(QObject *parent = nullptr);

    int filter() const { return m_filter; }
    void setFilter(int filter);

    static bool keeps(const ConversationSummary &conversation, int filter);

signals:
    void filterChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    // Starts on All, so a fresh proxy hides archived conversations.
    int m_filter = 0;
};
