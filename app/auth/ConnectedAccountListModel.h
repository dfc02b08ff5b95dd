#pragma once

#include "auth/ConnectedAccounts.h"
#include "core/KeyedListModel.h"

#include <QtQml/qqmlregistration.h>

// The rows of the connected-accounts dialog, keyed by user id, in the
// server's order. Besides each account's own values a row carries what its
// buttons show, from the dialog's busy flags, so a delegate reads only its
// row.
class ConnectedAccountListModel : public KeyedListModel<ConnectedAccount>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The account rows belong to the connected-accounts dialog.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        UserIdRole = Qt::UserRole + 1,
        LabelRole,
        SubtitleRole,
        PictureRole,
        IsCurrentRole,
        IsMasterRole,
        SwitchableRole,
        RemovableRole,
        RevokeAvailableRole,
        // The Switch button shows a ring in place of its label.
        SwitchBusyRole,
        SwitchEnabledRole,
        RemoveEnabledRole,
        RevokeBusyRole,
        RevokeEnabledRole,
    };
    Q_ENUM(Role)

    using KeyedListModel::KeyedListModel;

    // The account switched to or removed ("" for none), whether a switch
    // runs, and whether a revoke runs; rows whose buttons change are told.
    void setBusy(const QString &busyAccountId, bool switching, bool revoking);

    // "@" and the user name when it is not blank, else the e-mail when it is
    // not blank, else "Connected account".
    static QString subtitleFor(const ConnectedAccount &account);

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

protected:
    QString keyOf(const ConnectedAccount &value) const override { return value.userId(); }
    void rowCountChanged() override { emit countChanged(); }

private:
    QString m_busyAccountId;
    bool m_switching = false;
    bool m_revoking = false;
};
