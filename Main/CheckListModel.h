#pragma once

#include "accounts/CheckListHolder.h"

#include <QAbstractListModel>

namespace tarvelin {

// CheckList as a Qt list model: one checkable row per item, the holder being the only store.
// A view asks only for the rows it shows, so a million items cost no more than a screenful.
// Names are shown decoded (UTF-8 where valid, else Windows-1252); the holder keeps the bytes.
class CheckListModel final : public QAbstractListModel, private CheckListObserver {
    Q_OBJECT
public:
    explicit CheckListModel(CheckListHolder& holder, QObject* parent = nullptr);
    ~CheckListModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The holder's selection moved to `row` (-1: none), from whatever source.
    void holderSelectionChanged(int row);

private:
    void itemsAboutToReset() override;
    void itemsReset() override;
    void tickChanged(std::size_t index) override;
    void selectionChanged(long long index) override;

    CheckListHolder& m_holder;
};

} // namespace tarvelin
