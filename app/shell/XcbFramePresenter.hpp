#pragma once

#include <map>
#include <memory>

#include <QObject>

#include "theme/FramePresenter.hpp"

struct xcb_connection_t;

namespace kelvane {

// Frames put straight into a window on an X11 display: a small frame that
// changes sixty times a second (a turning fan icon) goes in one request,
// where the backing store's flush would first wait for the server to have
// read its shared memory (a round trip each frame). The puts of one pass of
// events leave in one write, as the event loop is about to wait.
//
// Nothing is written into the window's backing store: the icon repaints
// itself there wherever the window would show those pixels from it. A window
// made anew (a new X window, perhaps of another depth) is looked at anew:
// what is known of a window goes with its native surface.
// 24- and 32-bit windows whose pixels the server holds as QImage does.
class XcbFramePresenter final : public QObject, public FramePresenter {
    Q_OBJECT

public:
    // The presenter for this application's display: none where it is not X11.
    static std::unique_ptr<XcbFramePresenter> forThisDisplay();

    ~XcbFramePresenter() override;

    bool present(QWindow& window, const QImage& pixels, QPoint at) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit XcbFramePresenter(xcb_connection_t* connection);

    // One graphics context for each depth, made on the first window of that
    // depth (it serves every drawable of the depth); the server frees them
    // with the connection.
    struct DepthContext {
        bool layoutMatches = false;
        unsigned int gc = 0;
    };
    // A window's native surface as the server has it.
    struct Surface {
        unsigned int id = 0;
        int depth = 0;
    };
    DepthContext& contextFor(int depth);
    void forget(QObject* window);

    xcb_connection_t* connection_;
    std::map<int, DepthContext> contexts_;
    std::map<QObject*, Surface> surfaces_;
    bool flushesBeforeWaiting_ = false;
    bool pending_ = false;
};

}  // namespace kelvane
