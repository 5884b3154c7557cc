#pragma once

// Registers the program's compiled-in resources (res/*.qrc: images, cursors and the tables the menus
// and toolbar are built from). Linked into a static library, they are only there once this has run;
// running it again does nothing.
void InitAppResources();
