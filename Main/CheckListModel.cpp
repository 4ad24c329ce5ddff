/*
 * Presents the holder's items as a list with one checkable row each, and reads every row from the
 * holder only when a view asks for it. The constructor registers the model as the holder's
 * observer and the destructor unregisters it. While registered, the holder's reset, tick and
 * selection notices come back as Qt reset calls, dataChanged and holderSelectionChanged. A tick
 * made in a view goes through setData into the holder, and the holder's tickChanged call then
 * repaints that row.
 */
#include "Main/CheckListModel.h"

#include "text/Encoding.h"

#include <climits>

namespace tarvelin {

CheckListModel::CheckListModel(CheckListHolder& holder, QObject* parent)
    : QAbstractListModel(parent)
    , m_holder(holder) {
    m_holder.setObserver(this);
}

CheckListModel::~CheckListModel() {
    m_holder.setObserver(nullptr);
}

int CheckListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    const std::size_t count = m_holder.count();
    // Clamped so that a holder with more than INT_MAX items shows its first INT_MAX rows rather
    // than overflowing to a negative count.
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

QVariant CheckListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(encoding::displayText(m_holder.item(row)));
    case Qt::CheckStateRole:
        return m_holder.isTicked(row) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool CheckListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    // Two states only: anything but "checked" clears the tick.
    const bool ticked = value.toInt() == Qt::Checked;
    m_holder.setTicked(static_cast<std::size_t>(index.row()), ticked); // tickChanged repaints
    return true;
}

Qt::ItemFlags CheckListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
           Qt::ItemNeverHasChildren;
}

void CheckListModel::itemsAboutToReset() {
    beginResetModel();
}

void CheckListModel::itemsReset() {
    endResetModel();
}

void CheckListModel::tickChanged(std::size_t index) {
    // Only the check state is named as changed, so the view repaints the box but does not fetch
    // the text again.
    const QModelIndex changed = this->index(static_cast<int>(index));
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

void CheckListModel::selectionChanged(long long index) {
    // A selection of -1 (none) passes through the cast unchanged.
    emit holderSelectionChanged(static_cast<int>(index));
}

} // namespace tarvelin
