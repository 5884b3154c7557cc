#pragma once

#include <QRgb>

#include <functional>
#include <initializer_list>
#include <vector>

// Watches the X screen the way a user's eye would: reads single pixels of the root window (what is
// actually on the screen, after the program drew and the server composed it) and sends keys through
// the XTEST extension, as a keyboard and a mouse would. Used under Xvfb to time the program from the outside.
class ScreenProbe {
public:
    ScreenProbe();
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    // False when there is no display or the server lacks XTEST.
    bool IsOpen() const;

    QRgb Pixel(int x, int y) const;
    // The w pixels of a row from (x, y), in one request; empty when it cannot be read.
    std::vector<QRgb> Row(int x, int y, int w) const;
    // Whether a window on the screen has a title (WM_NAME) that holds the text.
    bool TitleShown(const char* pText) const;
    // Polls the pixel every half millisecond until it satisfies the test; the seconds waited, or -1
    // after the timeout.
    double WaitFor(int x, int y, const std::function<bool(QRgb)>& test, double timeoutSeconds) const;

    // Presses and releases a key (an X keysym) while the modifier keys (keysyms) are held.
    void Key(unsigned long keysym, std::initializer_list<unsigned long> modifiers = {}) const;
    // Moves the pointer, so that the window under it takes the keys even without a window manager.
    void MovePointer(int x, int y) const;
    // Moves the pointer there and clicks the left button: with no window manager, this is what makes
    // a window the active one, whose shortcuts then work.
    void Click(int x, int y) const;

private:
    struct Impl;
    Impl* m_pImpl;
};
