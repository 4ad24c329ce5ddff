#pragma once

#include <QIcon>

namespace tarvelin::icons {

// The 16 x 16 pictures of the four speed buttons, drawn in the 16 colours of the classic
// palette. Qt derives the greyed picture of a disabled button from them.
QIcon importPicture();   // go: an opened folder with an arrow into it
QIcon generatePicture(); // pwerstellen: a key
QIcon exportPicture();   // skripterstellen: a disk
QIcon shellPicture();    // SpeedButton1: a command prompt

} // namespace tarvelin::icons
