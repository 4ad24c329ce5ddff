#pragma once

#include "slips/Canvas.h"
#include "slips/Piece.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarvelin::handout {

// Draws the pages of a group's class list: the heading, the must-change line where it applies,
// the column labels, then one row of name and logon per account, each with a rule below it.
// Each call that sets a text lays it out; the next paint draws what was set last.
class ClassListPainter {
public:
    explicit ClassListPainter(Canvas& canvas);

    // The top of every page of a class list: its heading, the must-change line where it
    // applies, the column labels. Sets the texts and gives the height they take.
    double setListTop(std::string_view heading, bool mustChange);
    // Draws the top set last; gives where the rows begin.
    double paintListTop();
    // Sets one row of a class list, its font made smaller until it takes no more than `room`;
    // gives the height it takes, its gap below included.
    double setListRow(std::string_view name, std::string_view logon, double room);
    // Draws the row set last at `y`; the rule below it comes with the page's others.
    void paintListRow(double y);
    // The rules under the page's rows, as one path.
    void paintListRules();

private:
    double listRowHeight() const;
    // Nearly every row is a short name and logon, which one layout holds at full size: the
    // name, a tab to the logon's column, the logon. True when the row is such a one: the name
    // ends within its column and the logon within the page, one line in all.
    bool setListLine(std::string_view name, std::string_view logon);

    Canvas& m_canvas;
    Piece m_listHeading;
    Piece m_listMustChange;
    Piece m_listNameLabel;
    Piece m_listLogonLabel;
    Piece m_listName;
    Piece m_listLogon;
    Piece m_listLine;
    std::string m_listLineText;
    bool m_listRowOnOneLine = false;
    bool m_listHasMustChange = false;
    std::vector<double> m_rules;
};

} // namespace tarvelin::handout
