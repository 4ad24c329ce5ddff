#include "Main/ToolIcons.h"

#include <QPainter>
#include <QPixmap>

namespace tarvelin::icons {
namespace {

constexpr int side = 16;

// The classic 16-colour palette.
const QColor black(0x00, 0x00, 0x00);
const QColor maroon(0x80, 0x00, 0x00);
const QColor green(0x00, 0x80, 0x00);
const QColor olive(0x80, 0x80, 0x00);
const QColor navy(0x00, 0x00, 0x80);
const QColor gray(0x80, 0x80, 0x80);
const QColor silver(0xC0, 0xC0, 0xC0);
const QColor lime(0x00, 0xFF, 0x00);
const QColor yellow(0xFF, 0xFF, 0x00);
const QColor blue(0x00, 0x00, 0xFF);
const QColor white(0xFF, 0xFF, 0xFF);

template <class Draw> QIcon picture(Draw&& draw) {
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    painter.end();
    return QIcon(pixmap);
}

// A directory's tree in the upper left: a root, and two leaves hanging from it.
void drawTree(QPainter& p) {
    p.setPen(black);
    p.drawLine(3, 4, 3, 11); // the trunk
    p.drawLine(3, 7, 6, 7);  // the branches
    p.drawLine(3, 11, 6, 11);
    p.setPen(navy);
    p.setBrush(blue);
    p.drawRect(1, 0, 4, 3); // root
    p.drawRect(6, 6, 3, 2); // leaves
    p.drawRect(6, 10, 3, 2);
}

} // namespace

QIcon importPicture() {
    return picture([](QPainter& p) {
        p.setPen(olive);
        p.setBrush(yellow);
        p.drawRect(1, 5, 11, 8); // folder body
        p.drawRect(1, 3, 4, 2);  // its tab
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawRect(10, 1, 2, 5);                             // arrow shaft
        p.drawPolygon(QPolygon({{8, 5}, {14, 5}, {11, 9}})); // arrow head into the folder
    });
}

QIcon generatePicture() {
    return picture([](QPainter& p) {
        p.setPen(maroon);
        p.setBrush(yellow);
        p.drawEllipse(1, 4, 7, 7); // bow
        p.setBrush(black);
        p.drawEllipse(3, 6, 2, 2); // its hole
        p.setPen(Qt::NoPen);
        p.setBrush(olive);
        p.drawRect(8, 7, 7, 2);  // shank
        p.drawRect(12, 9, 1, 3); // bit
        p.drawRect(14, 9, 1, 2);
    });
}

QIcon exportPicture() {
    return picture([](QPainter& p) {
        p.setPen(black);
        p.setBrush(navy);
        p.drawRect(1, 1, 13, 13); // disk
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRect(4, 2, 8, 5); // label
        p.setBrush(silver);
        p.drawRect(4, 10, 7, 4); // shutter
        p.setBrush(blue);
        p.drawRect(8, 11, 2, 2);
    });
}

QIcon shellPicture() {
    return picture([](QPainter& p) {
        p.setPen(gray);
        p.setBrush(black);
        p.drawRect(0, 1, 15, 13); // window
        p.setPen(Qt::NoPen);
        p.setBrush(silver);
        p.drawRect(1, 2, 14, 2); // title bar
        p.setPen(lime);
        p.drawLine(3, 6, 5, 8); // ">"
        p.drawLine(5, 8, 3, 10);
        p.drawLine(7, 11, 11, 11); // "_"
    });
}

QIcon directoryReadPicture() {
    return picture([](QPainter& p) {
        drawTree(p);
        p.setPen(gray);
        p.setBrush(white);
        p.drawRect(11, 7, 4, 8); // the page of accounts
        p.setPen(black);
        p.drawLine(12, 9, 14, 9);
        p.drawLine(12, 11, 14, 11);
        p.drawLine(12, 13, 14, 13);
        p.setPen(Qt::NoPen);
        p.setBrush(green);
        p.drawRect(8, 2, 4, 2);                               // arrow shaft out of the tree
        p.drawPolygon(QPolygon({{12, 0}, {12, 6}, {15, 3}})); // its head
    });
}

QIcon directoryApplyPicture() {
    return picture([](QPainter& p) {
        drawTree(p);
        p.setPen(maroon);
        p.setBrush(yellow);
        p.drawEllipse(10, 1, 5, 5); // the key's bow
        p.setPen(Qt::NoPen);
        p.setBrush(olive);
        p.drawRect(12, 6, 2, 9);  // its shank, pointing down into the tree's row
        p.drawRect(10, 11, 2, 1); // bits
        p.drawRect(10, 13, 2, 1);
    });
}

} // namespace tarvelin::icons
