/*
 * Keeps one shared, non-owning pointer to the installed editor, null until set.
 */
#include "programs/ParameterSetEditor.h"

namespace {

const ParameterSetEditor *g_editor = nullptr;

} // namespace

void SetParameterSetEditor(const ParameterSetEditor *editor) { g_editor = editor; }

const ParameterSetEditor *GetParameterSetEditor() { return g_editor; }
