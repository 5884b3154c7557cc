#include "ScreenProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>

// The XTEST calls, looked up at run time so that building the benchmark needs no XTEST headers.
using FakeKey = int (*)(Display*, unsigned int, Bool, unsigned long);
using FakeMotion = int (*)(Display*, int, int, int, unsigned long);
using FakeButton = int (*)(Display*, unsigned int, Bool, unsigned long);

struct ScreenProbe::Impl {
    Display* display = nullptr;
    void* xtst = nullptr;
    FakeKey fakeKey = nullptr;
    FakeMotion fakeMotion = nullptr;
    FakeButton fakeButton = nullptr;
};

ScreenProbe::ScreenProbe()
    : m_pImpl(new Impl)
{
    m_pImpl->display = XOpenDisplay(nullptr);
    m_pImpl->xtst = dlopen("libXtst.so.6", RTLD_NOW);
    if (m_pImpl->xtst) {
        m_pImpl->fakeKey = reinterpret_cast<FakeKey>(dlsym(m_pImpl->xtst, "XTestFakeKeyEvent"));
        m_pImpl->fakeMotion = reinterpret_cast<FakeMotion>(dlsym(m_pImpl->xtst, "XTestFakeMotionEvent"));
        m_pImpl->fakeButton = reinterpret_cast<FakeButton>(dlsym(m_pImpl->xtst, "XTestFakeButtonEvent"));
    }
}

ScreenProbe::~ScreenProbe()
{
    if (m_pImpl->display)
        XCloseDisplay(m_pImpl->display);
    if (m_pImpl->xtst)
        dlclose(m_pImpl->xtst);
    delete m_pImpl;
}

bool ScreenProbe::IsOpen() const
{
    return m_pImpl->display && m_pImpl->fakeKey && m_pImpl->fakeMotion && m_pImpl->fakeButton;
}

QRgb ScreenProbe::Pixel(int x, int y) const
{
    Display* d = m_pImpl->display;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // A 24-bit TrueColor screen: 0xRRGGBB.
    return 0xFF000000u | QRgb(pixel & 0xFFFFFFu);
}

std::vector<QRgb> ScreenProbe::Row(int x, int y, int w) const
{
    Display* d = m_pImpl->display;
    std::vector<QRgb> row;
    XImage* image = XGetImage(d, DefaultRootWindow(d), x, y, unsigned(w), 1, AllPlanes, ZPixmap);
    if (!image)
        return row;
    row.reserve(size_t(w));
    for (int i = 0; i < w; ++i)
        row.push_back(0xFF000000u | QRgb(XGetPixel(image, i, 0) & 0xFFFFFFu));
    XDestroyImage(image);
    return row;
}

bool ScreenProbe::TitleShown(const char* pText) const
{
    Display* d = m_pImpl->display;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n))
        return false;
    bool shown = false;
    for (unsigned int i = 0; i < n && !shown; ++i) {
        char* name = nullptr;
        if (XFetchName(d, children[i], &name) && name) {
            shown = std::strstr(name, pText) != nullptr;
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return shown;
}

double ScreenProbe::WaitFor(int x, int y, const std::function<bool(QRgb)>& test, double timeoutSeconds) const
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const bool met = test(Pixel(x, y));
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (met)
            return waited;
        if (waited > timeoutSeconds)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

void ScreenProbe::Key(unsigned long keysym, std::initializer_list<unsigned long> modifiers) const
{
    Display* d = m_pImpl->display;
    for (unsigned long modifier : modifiers)
        m_pImpl->fakeKey(d, XKeysymToKeycode(d, modifier), True, 0);
    const unsigned int code = XKeysymToKeycode(d, keysym);
    m_pImpl->fakeKey(d, code, True, 0);
    m_pImpl->fakeKey(d, code, False, 0);
    for (unsigned long modifier : modifiers)
        m_pImpl->fakeKey(d, XKeysymToKeycode(d, modifier), False, 0);
    XFlush(d);
}

void ScreenProbe::MovePointer(int x, int y) const
{
    m_pImpl->fakeMotion(m_pImpl->display, -1, x, y, 0);
    XFlush(m_pImpl->display);
}

void ScreenProbe::Click(int x, int y) const
{
    MovePointer(x, y);
    m_pImpl->fakeButton(m_pImpl->display, 1, True, 0);
    m_pImpl->fakeButton(m_pImpl->display, 1, False, 0);
    XFlush(m_pImpl->display);
}
