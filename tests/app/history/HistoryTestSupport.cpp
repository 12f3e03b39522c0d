#include "HistoryTestSupport.hpp"

#include <QApplication>
#include <QPaintEvent>
#include <QPalette>
#include <QTest>

#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {

HistoryRig::HistoryRig(std::vector<TemperatureReading> readings) {
    rig.settings->setValue(SettingsKeys::hasCompletedOnboarding, true);
    rig.hardware->setFans({makeFan(0, 1200, 5779, FanMode::auto_, 2300)});
    rig.hardware->setReadings(std::move(readings));
    state = rig.make();
    rig.waitForStartupRefresh(*state);
    setHistory({});
}

double HistoryRig::now() const {
    return history_time::seconds(rig.clock->now());
}

double HistoryRig::windowStart(ThermalHistoryRange range) const {
    return history_time::windowEnd(rig.clock->now()) - durationSeconds(range);
}

void HistoryRig::setHistory(std::vector<ThermalHistoryBucket> minute, std::vector<ThermalHistoryBucket> archive) {
    state->historyStore().replaceBucketsForPreview(std::move(minute), std::move(archive));
    state->setHistoryRevision(state->historyRevision() + 1);
}

ThermalHistoryBucket bucket(double timestamp, double average, double highest, double lowest, double rpm,
                            int spanSeconds, std::map<std::string, double> sensors) {
    sensors.emplace("cpu_peak", average);
    return ThermalHistoryBucket(static_cast<std::int64_t>(timestamp), spanSeconds, average, highest, lowest, rpm,
                                sensors);
}

double localTime(int year, int month, int day, int hour, int minute) {
    return static_cast<double>(QDateTime(QDate(year, month, day), QTime(hour, minute)).toSecsSinceEpoch());
}

QString localHourMinute(double unixSeconds) {
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(std::floor(unixSeconds))).toString(QStringLiteral("HH:mm"));
}

Stage::Stage(QWidget* view, QSize size, QPoint at) : window_(std::make_unique<QWidget>()) {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->resize(size.width() + at.x(), size.height() + at.y());
    view->setParent(window_.get());
    view->setGeometry(QRect(at, size));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    settle();
}

Stage::~Stage() = default;

QImage Stage::grab() {
    settle();
    QImage image = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    if (image.width() != window_->width())
        image = image.scaled(window_->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}

QColor over(const QColor& top, const QColor& bottom, double coverage) {
    const double a = top.alphaF() * coverage;
    const auto mix = [a](double t, double b) { return static_cast<int>(std::lround((t * a + b * (1 - a)) * 255)); };
    return QColor(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()), mix(top.blueF(), bottom.blueF()));
}

void expectPixel(const QImage& image, QPoint at, const QColor& expected, int tolerance) {
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "at " << at.x() << "," << at.y();
}

int countPixels(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) <= tolerance && std::abs(pixel.green() - color.green()) <= tolerance &&
                std::abs(pixel.blue() - color.blue()) <= tolerance)
                ++count;
        }
    return count;
}

int longestRun(const QImage& image, const QRect& area, const QColor& color, int tolerance) {
    int longest = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        int run = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const bool near = std::abs(pixel.red() - color.red()) <= tolerance &&
                              std::abs(pixel.green() - color.green()) <= tolerance &&
                              std::abs(pixel.blue() - color.blue()) <= tolerance;
            run = near ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

int inkHeight(const QImage& image, int x, int top, int bottom, const QColor& background, int threshold) {
    int height = 0;
    for (int y = std::max(top, 0); y <= std::min(bottom, image.height() - 1); ++y) {
        const QColor pixel = image.pixelColor(x, y);
        const int difference = std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
                               std::abs(pixel.blue() - background.blue());
        if (difference > threshold) ++height;
    }
    return height;
}

PaintCounter::PaintCounter(QWidget& widget) : QObject(&widget) {
    widget.installEventFilter(this);
}

void PaintCounter::reset() {
    count_ = 0;
    regions_.clear();
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++count_;
        regions_.push_back(static_cast<QPaintEvent*>(event)->region());
    }
    return false;
}

void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

}  // namespace kelvane::test
