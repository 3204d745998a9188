#pragma once

// A window whose display follows the recorder: the refresh timer lets it update on every tick
// that is not late.
class dvrUpdatingWindow {
public:
    virtual ~dvrUpdatingWindow() = default;
    virtual void updateDisplay() = 0;
};
