#pragma once

#include "model/ContestDTO.h"
#include "ui/RowListModel.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

namespace jukora::contests {

class ContestService;

// The symbol a contest type is drawn with (list rows, detail header, type tiles).
QString symbolOf(ContestType type);

// What a list row shows of a contest.
struct ContestRow {
    QString id;
    QString title;
    ContestType type = ContestType::tombola;
    bool isActive = false;
    qint64 participationCount = 0;
    bool hasWinner = false;
    bool operator==(const ContestRow &) const = default;
    static ContestRow of(const ContestDTO &contest);
};

// The contest list as its rows show it. A change of one contest (a live entry,
// a rename) changes that one row; a contest put in front or taken out inserts
// or removes its row; anything else rebuilds the list.
class ContestListModel : public ui::RowListModel<ContestRow> {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using Row = ContestRow;
    enum Role {
        IdRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        TypeNameRole,
        IsActiveRole,
        CountTextRole,
        HasWinnerRole,
    };

    using RowListModel::RowListModel;
    QHash<int, QByteArray> roleNames() const override;

    void setContests(const QList<ContestDTO> &contests);
    // Shows the service's list from now on (nothing: no rows).
    void follow(ContestService *service);

protected:
    QVariant rowData(const ContestRow &row, int rowIndex, int role) const override;
    QString rowKey(const ContestRow &row) const override { return row.id; }

private:
    QMetaObject::Connection m_following;
};

} // namespace jukora::contests
