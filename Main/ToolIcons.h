#pragma once

#include <QIcon>

namespace tarvelin::icons {

// The 16 x 16 pictures of the speed buttons, drawn in the 16 colours of the classic
// palette. Qt derives the greyed picture of a disabled button from them.
QIcon importPicture();   // go: an opened folder with an arrow into it
QIcon generatePicture(); // pwerstellen: a key
QIcon exportPicture();   // skripterstellen: a disk
QIcon shellPicture();    // SpeedButton1: a command prompt
// The two that reach the directory show its tree: one with a list coming out of it, one with a
// key going into it.
QIcon directoryReadPicture();  // verzeichnis: the tree and a green arrow out to a page
QIcon directoryApplyPicture(); // imVerzeichnis: the tree and a key into it

} // namespace tarvelin::icons
