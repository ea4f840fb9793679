#pragma once
// What the whole cell-setup program shares of its application object: the
// system type it works for and the one by which the catalogue's robot is
// chosen. The application sets them at start-up; the model and the cell file
// read them, and tests set them directly.
#include <cstdint>

struct CellEditorState
{
    int16_t systemType = 100;
    int16_t catalogueSystemType = 100;
};

CellEditorState &AppState();

// The system types whose robots take the catalogue grippers (their values
// live in the cell file).
inline bool UsesCatalogueGrippers(int16_t systemType)
{
    return systemType == 92 || systemType == 141;
}
