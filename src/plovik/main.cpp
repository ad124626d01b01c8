// The program's entry point: wxWidgets creates MyApp and runs its event loop.
#include "app.h"

wxIMPLEMENT_APP(MyApp);
