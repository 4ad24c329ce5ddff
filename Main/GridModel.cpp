#include "GridModel.h"

#include "Encoding.h"

namespace tarvelin {

GridModel::GridModel(Grid& grid, QObject* parent)
    : QAbstractTableModel(parent)
    , m_grid(grid) {
    m_grid.setObserver(this);
}

GridModel::~GridModel() {
    m_grid.setObserver(nullptr);
}

int GridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_grid.rowCount() - m_grid.fixedRows();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Grid::columnCount;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    const std::string_view cell = m_grid.cell(index.column(), index.row() + m_grid.fixedRows());
    return QString::fromStdString(encoding::displayText(cell));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || m_grid.fixedRows() == 0)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromStdString(encoding::displayText(m_grid.cell(section, 0)));
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QModelIndex GridModel::currentCell() const {
    return index(m_grid.currentRow() - m_grid.fixedRows(), m_grid.currentColumn());
}

void GridModel::gridAboutToReset() {
    beginResetModel();
}

void GridModel::gridReset() {
    endResetModel();
}

} // namespace tarvelin
