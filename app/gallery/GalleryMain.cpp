// kelvane-gallery <folder> [sheet ...]: draws every view of the application,
// or the named sheets, into PNG files for a look by eye. Each sheet is drawn
// at device pixel ratios 1 and 2, each ratio in a process of its own, as a
// screen of that ratio would show it.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>

#include "gallery/Gallery.hpp"

namespace {

constexpr const char* kRatioVariable = "KELVANE_GALLERY_RATIO";

// The usage and every sheet's name, on `stream`.
void printUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: kelvane-gallery <folder> [sheet ...]\n"
                 "Draws the named sheets (all without a name) into <folder> at 1x and 2x.\n"
                 "Sheets:\n");
    QStringList names;
    for (const kelvane::gallery::Sheet& sheet : kelvane::gallery::sheets()) names << sheet.name;
    std::sort(names.begin(), names.end());
    for (const QString& name : names) std::fprintf(stream, "  %s\n", qPrintable(name));
}

// Options are not folder names: "--help" (or "-h") asks for the usage, any
// other argument starting with '-' is a mistake.
bool isOption(const char* argument) {
    return argument[0] == '-';
}

bool asksForHelp(const char* argument) {
    return std::string_view(argument) == "--help" || std::string_view(argument) == "-h";
}

// Runs this program again for each ratio, with Qt scaling every window by it.
int runEveryRatio(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    for (const char* ratio : {"1", "2"}) {
        QProcess pass;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kRatioVariable), QString::fromLatin1(ratio));
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(ratio));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.remove(QStringLiteral("QT_AUTO_SCREEN_SCALE_FACTOR"));
        environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        pass.setProcessEnvironment(environment);
        pass.setProcessChannelMode(QProcess::ForwardedChannels);
        pass.start(QString::fromLocal8Bit(argv[0]), arguments);
        if (!pass.waitForFinished(-1) || pass.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "kelvane-gallery: the %sx pass did not finish\n", ratio);
            return 1;
        }
        if (pass.exitCode() != 0) return pass.exitCode();
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (!isOption(argv[i])) continue;
        if (asksForHelp(argv[i])) {
            printUsage(stdout);
            return 0;
        }
        std::fprintf(stderr, "kelvane-gallery: unknown option %s\n", argv[i]);
        printUsage(stderr);
        return 2;
    }
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty(kRatioVariable)) {
        QCoreApplication launcher(argc, argv);
        return runEveryRatio(argc, argv);
    }

    QApplication app(argc, argv);
    const qreal ratio = qEnvironmentVariable(kRatioVariable).toDouble();
    QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "kelvane-gallery: cannot create %s\n", argv[1]);
        return 1;
    }
    QStringList wanted;
    for (int i = 2; i < argc; ++i) wanted << QString::fromLocal8Bit(argv[i]);

    kelvane::gallery::Context context(dir, ratio > 0 ? ratio : 1);
    int drawn = 0;
    for (const kelvane::gallery::Sheet& sheet : kelvane::gallery::sheets()) {
        if (!wanted.isEmpty() && !wanted.contains(sheet.name)) continue;
        sheet.draw(context);
        kelvane::gallery::setSystemScheme(kelvane::ColorScheme::light);
        ++drawn;
    }
    if (drawn == 0) {
        std::fprintf(stderr, "kelvane-gallery: no sheet matches\n");
        printUsage(stderr);
        return 2;
    }
    return context.failed() ? 1 : 0;
}
