#pragma once

#include "Main/Grid.h"

#include <QAbstractTableModel>
#include <map>
#include <string>

namespace tarvelin {

// gitter as a Qt table model. While the grid keeps its header row fixed, that row is the
// horizontal header and model row r is grid row r + 1; once the row count was set to 1 the
// header row is an ordinary row for good and model row r is grid row r. Rows at and beyond the
// row count stay stored in the grid but are not part of the model. No cell is editable.
class GridModel final : public QAbstractTableModel, private GridObserver {
    Q_OBJECT
public:
    explicit GridModel(Grid& grid, QObject* parent = nullptr);
    ~GridModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The model index of the grid's current cell.
    QModelIndex currentCell() const;

    // The directory's answer for grid row `gridRow`: the row is coloured by it and shows the
    // message as its tooltip, a refusal also in place of the password, until the table is next
    // filled.
    void markOutcome(int gridRow, bool accepted, std::string message);

private:
    void gridAboutToReset() override;
    void gridReset() override;

    Grid& m_grid;
    struct Outcome {
        bool accepted;
        std::string message;
    };
    std::map<int, Outcome> m_outcomes; // by grid row
};

} // namespace tarvelin
