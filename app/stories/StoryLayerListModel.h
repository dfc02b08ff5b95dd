#pragma once

#include <QAbstractListModel>
#include <QJsonObject>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The composer's layers, bottom first, as the document's layer objects. Rows
// are appended, removed and changed one at a time; the selection is a role
// so that only the rows it leaves and reaches change.
class StoryLayerListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the story composer.")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { TypeRole = Qt::UserRole + 1, XRole, YRole, SelectedRole, LayerRole };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<QJsonObject> &layers() const { return m_layers; }
    const QJsonObject &at(int row) const { return m_layers.at(row); }
    int selected() const { return m_selected; }

    void append(const QJsonObject &layer);
    void remove(int row);
    void replace(int row, const QJsonObject &layer);
    // -1 clears the selection.
    void setSelected(int row);

signals:
    void countChanged();

private:
    QList<QJsonObject> m_layers;
    int m_selected = -1;
};
