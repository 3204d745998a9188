#pragma once

class wxTopLevelWindow;

// The program's icon ("/mirdal.png" in the icons directory) on a window; nothing when missing.
class dvrProgramIcon {
public:
    static void apply(wxTopLevelWindow& window);
};
