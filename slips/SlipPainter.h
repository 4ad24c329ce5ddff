#pragma once

#include "handout/Handout.h"
#include "slips/Canvas.h"
#include "slips/Piece.h"

#include <array>
#include <string_view>
#include <vector>

namespace tarvelin::handout {

// Draws the slips of a page, each fitted into its box, the dashed lines to cut them apart and
// the group's heading in the band above them.
class SlipPainter {
public:
    SlipPainter(Canvas& canvas, const HandoutOptions& options);

    void paintSlip(SlipBox box, std::string_view name, std::string_view logon,
                   std::string_view password);
    // The group's heading in the band above the slips.
    void paintHeading(std::string_view heading);
    // The dashed lines to cut along, around the rows of slips that the page holds.
    void paintCutLines(int slipsOnPage);

private:
    std::array<Piece*, 6> allSlipPieces();
    // The pieces a slip shows, top to bottom.
    std::vector<Piece*> slipPieces();
    // Sets every piece's font for its scale and gives the height the slip's text then takes.
    double layOut(double textScale, double passwordScale);

    Canvas& m_canvas;
    Piece m_name;
    Piece m_logonLabel;
    Piece m_logon;
    Piece m_passwordLabel;
    Piece m_password;
    Piece m_line;
    Piece m_heading;
    bool m_hasLine = false;
};

} // namespace tarvelin::handout
