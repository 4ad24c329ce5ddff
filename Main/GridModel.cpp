/*
 * Shows the grid as a read-only table. Model rows are offset by the grid's fixed rows, so a fixed
 * header row serves as the horizontal header. Directory answers given to markOutcome are kept by
 * grid row. They colour their row, give its tooltip, and replace the password of a refused row.
 * Every grid reset clears these answers, so any change to the grid drops all outcomes.
 */
#include "Main/GridModel.h"

#include "text/Encoding.h"

#include <QColor>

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
    // A row count of 5 with one fixed row gives four model rows, which are grid rows 1 to 4.
    return parent.isValid() ? 0 : m_grid.rowCount() - m_grid.fixedRows();
}

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Grid::columnCount;
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::BackgroundRole || role == Qt::ToolTipRole) {
        // Outcomes are keyed by grid row, so the fixed rows are added back to the model row.
        const auto it = m_outcomes.find(index.row() + m_grid.fixedRows());
        if (it == m_outcomes.end())
            return {};
        if (role == Qt::ToolTipRole)
            return QString::fromStdString(it->second.message);
        // Pale green for a password set, pale red for a refusal: the text stays readable.
        return QColor(it->second.accepted ? QColor(0xd8, 0xf0, 0xd8) : QColor(0xf6, 0xd0, 0xd0));
    }
    if (role != Qt::DisplayRole)
        return {};
    // A refused or missing account shows why in place of its password, which it does not have.
    if (index.column() == GridRows::passwordColumn) {
        const auto it = m_outcomes.find(index.row() + m_grid.fixedRows());
        if (it != m_outcomes.end() && !it->second.accepted)
            return QString::fromStdString(it->second.message);
    }
    const std::string_view cell = m_grid.cell(index.column(), index.row() + m_grid.fixedRows());
    return QString::fromStdString(encoding::displayText(cell));
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Once the header row has become an ordinary row, the table shows no header text.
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

void GridModel::markOutcome(int gridRow, bool accepted, std::string message) {
    m_outcomes[gridRow] = {accepted, std::move(message)};
    // The answer is stored even for a row that is not shown; only a row inside the model is
    // repainted.
    const int row = gridRow - m_grid.fixedRows();
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row, 0), index(row, Grid::columnCount - 1),
                           {Qt::BackgroundRole, Qt::ToolTipRole, Qt::DisplayRole});
}

QModelIndex GridModel::currentCell() const {
    // With one fixed row, the current cell at grid row 1 is model row 0; a current row inside the
    // fixed rows gives an invalid index.
    return index(m_grid.currentRow() - m_grid.fixedRows(), m_grid.currentColumn());
}

void GridModel::gridAboutToReset() {
    beginResetModel();
}

void GridModel::gridReset() {
    m_outcomes.clear(); // new rows: the answers were for the old ones
    endResetModel();
}

} // namespace tarvelin
