#pragma once

#include "chat/model/ChatContact.h"
#include "chat/model/ConversationSummary.h"

#include <QColor>
#include <QIdentityProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One row of the sidebar, from a conversation or from a contact.
struct ConversationListEntry
{
    QString key; // "c:" + conversation id, or "u:" + user id for a contact without one
    std::optional<QString> conversationId;
    QString userId;
    QString title;
    QString subtitle; // as the server gave it (shownPreview makes the shown text)
    QString time; // as the server gave it (shownTime makes the shown text)
    QString picture;
    bool isOnline = false;
    bool isGroup = false;
    bool isUnread = false;
    bool isPinned = false;
    QColor avatarColor;

    static ConversationListEntry fromConversation(const ConversationSummary &conversation);
    static ConversationListEntry fromContact(const ChatContact &contact);
};

// The sidebar's rows over the state's conversation list (as the filter keeps
// it) or its contacts. Rows follow the source row by row; a language switch
// changes the translated texts in place.
class ConversationEntryModel : public QIdentityProxyModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The sidebar's rows belong to the workspace.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Kind { conversations, contacts };
    enum Role {
        KeyRole = Qt::UserRole + 1,
        ConversationIdRole,
        UserIdRole,
        TitleRole,
        SubtitleRole, // the shown preview
        TimeRole, // the shown time
        PictureRole,
        IsOnlineRole,
        IsGroupRole,
        IsUnreadRole,
        IsPinnedRole,
        AvatarColorRole,
    };
    Q_ENUM(Role)

    ConversationEntryModel(Kind kind, QAbstractItemModel *source, QObject *parent = nullptr);

    Kind kind() const { return m_kind; }
    int count() const { return rowCount(); }
    ConversationListEntry entryAt(int row) const;
    // What opening the row asks for (the keyboard's Enter).
    Q_INVOKABLE QString conversationIdAt(int row) const { return entryAt(row).conversationId.value_or(QString()); }
    Q_INVOKABLE QString userIdAt(int row) const { return entryAt(row).userId; }

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    Kind m_kind;
};
