#pragma once

#include "chat/model/ReactionType.h"
#include "stories/Story.h"
#include "stories/StoryActivity.h"

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>

// One list of the story activity sheet (viewers or reactions): pending
// until its one load answers, then failed with a text or done with rows.
class StoryActivityList : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the story viewer for its activity sheet.")

    Q_PROPERTY(bool pending READ pending NOTIFY statusChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    // The failure's text, or the empty list's ("No viewers yet."); shown
    // in place of the rows when not empty.
    Q_PROPERTY(QString message READ message NOTIFY statusChanged)

public:
    struct Row
    {
        StoryActivityUser user;
        QString timeAgo;
        // The reaction's key and the offered type's picture (reactions only).
        QString reaction;
        QString reactionImageUrl;
        bool hasReaction = false;
    };
    enum Role {
        NameRole = Qt::UserRole + 1,
        PhotoRole,
        TimeAgoRole,
        ShowTimeRole,
        HasReactionRole,
        ReactionRole,
        ReactionImageUrlRole,
        ReactionEmojiRole,
    };

    StoryActivityList(QString emptyText, QObject *parent = nullptr);

    // Waits for the rows once; a failure becomes the message.
    void start(QCoro::Task<QList<Row>> load);

    bool pending() const { return m_pending; }
    bool failed() const { return m_failed; }
    QString message() const;
    const QList<Row> &rows() const { return m_rows; }

    // The row's name: the first not blank of the display name, the full name
    // and the user name, as stored; "User" when all are blank.
    static QString nameOf(const StoryActivityUser &user);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void statusChanged();

private:
    static QCoro::Task<void> wait(QPointer<StoryActivityList> self, QCoro::Task<QList<Row>> load);

    QString m_emptyText;
    bool m_pending = true;
    bool m_failed = false;
    QString m_error;
    QList<Row> m_rows;
};

// The two lists of one item's activity, loaded once per opening of the
// sheet, with the counts the item carried when it opened.
class StoryActivityLists : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the story viewer for its activity sheet.")

    Q_PROPERTY(StoryActivityList *viewers READ viewers CONSTANT)
    Q_PROPERTY(StoryActivityList *reactions READ reactions CONSTANT)
    Q_PROPERTY(QString viewersLabel READ viewersLabel CONSTANT)
    Q_PROPERTY(QString reactionsLabel READ reactionsLabel CONSTANT)

public:
    using ViewersLoad = std::function<QCoro::Task<StoryViewersPage>()>;
    using ReactionsLoad = std::function<QCoro::Task<StoryReactionsPage>()>;

    // Starts the viewers' load, then the reactions' (both run together).
    StoryActivityLists(const StoryItem &item, const QList<ReactionType> &types, ViewersLoad viewers,
        ReactionsLoad reactions, QObject *parent = nullptr);

    StoryActivityList *viewers() const { return m_viewers; }
    StoryActivityList *reactions() const { return m_reactions; }
    QString viewersLabel() const { return QStringLiteral("Viewers %1").arg(m_viewsCount); }
    QString reactionsLabel() const { return QStringLiteral("Reactions %1").arg(m_reactionsCount); }

    // The sheet's card inside a window: at most 460 by 560.
    Q_INVOKABLE static double cardWidth(double windowWidth);
    Q_INVOKABLE static double cardHeight(double windowHeight);

private:
    StoryActivityList *m_viewers;
    StoryActivityList *m_reactions;
    qint64 m_viewsCount;
    qint64 m_reactionsCount;
};
