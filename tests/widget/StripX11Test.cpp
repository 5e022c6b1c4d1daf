#include "support/TestMain.h"

#include "charge/ChargeControl.h"
#include "widget/Unit4.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
xcb_connection_t* Connection()
{
    return qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_atom_t Atom(const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(Connection(),
            xcb_intern_atom(Connection(), 0, std::uint16_t(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// A property of 32-bit values, as the server holds it.
QList<std::uint32_t> Property(xcb_window_t window, const char* name)
{
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(Connection(),
            xcb_get_property(Connection(), 0, window, Atom(name), XCB_ATOM_ANY, 0, 64), nullptr),
        &std::free);
    QList<std::uint32_t> values;
    if (!reply || reply->format != 32)
        return values;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    for (std::uint32_t i = 0; i < reply->value_len; ++i)
        values.append(data[i]);
    return values;
}

xcb_window_t Root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root;
}
} // namespace

// The strip as a real X11 window (run under Xvfb, with no window manager):
// what it tells a window manager, and how it follows the screen's free area.
class StripX11Test : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void asksForAllWorkspaces();
    void refusesTheKeyboardFocus();
    void keepsClearOfANewPanel();

private:
    std::unique_ptr<ChargeControl> core_;
    std::unique_ptr<TForm4> form_;
};

void StripX11Test::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    form_.reset();
    core_ = std::make_unique<ChargeControl>();
    form_ = std::make_unique<TForm4>(*core_);
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void StripX11Test::asksForAllWorkspaces()
{
    const auto window = xcb_window_t(form_->winId());
    QCOMPARE(Property(window, "_NET_WM_DESKTOP"), QList<std::uint32_t>{0xFFFFFFFF});
    const QList<std::uint32_t> states = Property(window, "_NET_WM_STATE");
    QVERIFY(states.contains(Atom("_NET_WM_STATE_STICKY")));
    QVERIFY(states.contains(Atom("_NET_WM_STATE_ABOVE"))); // Qt's own stays
}

void StripX11Test::refusesTheKeyboardFocus()
{
    // WM_HINTS: flags, then the input field; InputHint set and input false
    // tell every window manager not to give the strip the focus.
    const QList<std::uint32_t> hints = Property(xcb_window_t(form_->winId()), "WM_HINTS");
    QVERIFY(hints.size() >= 2);
    QVERIFY(hints[0] & 1);
    QCOMPARE(hints[1], 0u);
    QVERIFY(!form_->isActiveWindow());
}

void StripX11Test::keepsClearOfANewPanel()
{
    // A panel appears along the top: the window manager publishes the new
    // free area on the root window, and the strip moves below it.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    form_->move(screen.width() - 100, 0);
    QTRY_COMPARE(form_->pos(), QPoint(screen.width() - 100, 0));
    const std::uint32_t area[4] = {
        0, 30, std::uint32_t(screen.width()), std::uint32_t(screen.height() - 30)};
    xcb_change_property(Connection(), XCB_PROP_MODE_REPLACE, Root(), Atom("_NET_WORKAREA"),
        XCB_ATOM_CARDINAL, 32, 4, area);
    xcb_flush(Connection());
    QTRY_COMPARE(form_->pos(), QPoint(screen.width() - 314, 30));
    xcb_delete_property(Connection(), Root(), Atom("_NET_WORKAREA"));
    xcb_flush(Connection());
}

TOLVANE_TEST_MAIN(StripX11Test)
#include "StripX11Test.moc"
