/*
 * Presents the composer's JSON layer objects to the view and keeps one selected row beside them.
 * Changes go through append, remove, replace and setSelected, which announce just the rows and
 * roles they affect. The selection follows its layer when rows below it go.
 */
#include "stories/StoryLayerListModel.h"

#include "stories/StoryDocument.h"

int StoryLayerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_layers.size());
}

QVariant StoryLayerListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_layers.size())
        return {};
    const QJsonObject &layer = m_layers.at(index.row());
    switch (role) {
    case TypeRole:
        return layer.value(u"type").toString();
    case XRole:
        // The same defaults as StoryDocument uses, so a layer without a position is centred.
        return readStoryNumber(layer.value(u"x"), 0.5);
    case YRole:
        return readStoryNumber(layer.value(u"y"), 0.5);
    case SelectedRole:
        return index.row() == m_selected;
    case LayerRole:
        return layer.toVariantMap();
    default:
        return {};
    }
}

QHash<int, QByteArray> StoryLayerListModel::roleNames() const
{
    return {{TypeRole, "layerType"}, {XRole, "layerX"}, {YRole, "layerY"}, {SelectedRole, "layerSelected"},
        {LayerRole, "layer"}};
}

void StoryLayerListModel::append(const QJsonObject &layer)
{
    const int row = int(m_layers.size());
    beginInsertRows(QModelIndex(), row, row);
    m_layers.append(layer);
    endInsertRows();
    emit countChanged();
}

void StoryLayerListModel::remove(int row)
{
    if (row < 0 || row >= m_layers.size())
        return;
    // The selection stays with its layer: with row 3 selected, removing row 1 makes it 2, and
    // removing row 3 clears it.
    if (m_selected == row)
        m_selected = -1;
    else if (m_selected > row)
        --m_selected;
    beginRemoveRows(QModelIndex(), row, row);
    m_layers.removeAt(row);
    endRemoveRows();
    emit countChanged();
}

void StoryLayerListModel::replace(int row, const QJsonObject &layer)
{
    if (row < 0 || row >= m_layers.size() || m_layers.at(row) == layer)
        return;
    m_layers[row] = layer;
    // SelectedRole is left out because a replacement does not move the selection.
    emit dataChanged(index(row), index(row), {TypeRole, XRole, YRole, LayerRole});
}

void StoryLayerListModel::setSelected(int row)
{
    if (row < 0 || row >= m_layers.size())
        row = -1;
    if (row == m_selected)
        return;
    const int before = m_selected;
    // Set before either signal, so data() already answers both rows with the new selection.
    m_selected = row;
    if (before >= 0)
        emit dataChanged(index(before), index(before), {SelectedRole});
    if (row >= 0)
        emit dataChanged(index(row), index(row), {SelectedRole});
}
