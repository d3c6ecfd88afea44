#pragma once
// The data tree the program starts in: a folder that holds the settings (VRK.ini) and the media
// (Media/). Start-up looks before it makes anything there, so that a folder without one gets none of
// the program's folders.
#include <string>

// Nothing when the folder holds a data tree; else an ExitError (DataOrSettings) that names the folder,
// what it lacks and where to start (the folder above, when that is a tree: started in its Media/).
void CheckDataTree(const std::wstring& folder);
