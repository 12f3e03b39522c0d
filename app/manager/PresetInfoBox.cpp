/*
 * Builds an information card. A fixed-size tile paints the given symbol in the accent colour on
 * the soft accent, and beside it a title label and a description label, with no line limit, stack
 * above a stretch. The card's background and the tile repaint whenever the manager look changes.
 * setTexts() only swaps the two label texts.
 */
#include "manager/PresetInfoBox.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "manager/ManagerLook.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

// The symbol on its soft accent tile.
class PresetInfoBox::IconTile : public QWidget {
public:
    IconTile(AppState& state, const QString& icon, QWidget* parent)
        : QWidget(parent), state_(state), icon_(icon.toStdString()) {
        // The tile is a square of kIconTile (38), truncated to int for the fixed size.
        setFixedSize(static_cast<int>(kIconTile), static_cast<int>(kIconTile));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The palette is read at each paint, so a look change needs only the update() that the
        // card's look handler calls.
        const ResolvedPalette palette = state_.palette();
        paintCachedRoundedRect(painter, QRectF(rect()), 9, palette.accentSoft());
        paintCachedSymbol(painter, icon_, QRectF(rect()).center(), 18, palette.accent);
    }

private:
    AppState& state_;
    std::string icon_;
};

PresetInfoBox::PresetInfoBox(AppState& state, const QString& icon, QWidget* parent)
    : QWidget(parent), state_(state), icon_(icon) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(10);
    auto* tile = new IconTile(state_, icon, this);
    // Top alignment keeps the tile beside the title when a long description makes the card taller.
    row->addWidget(tile, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    title_ = new KelvLabel(QString(), 13, QFont::DemiBold, this);
    title_->setMaximumLines(0);
    description_ = new KelvLabel(QString(), 11.5, QFont::Normal, this);
    description_->setTone(KelvLabel::Tone::secondary);
    description_->setMaximumLines(0);
    texts->addWidget(title_);
    texts->addWidget(description_);
    // The stretch keeps both labels at the top when the row is taller than their text.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    onManagerLookChanged(state_, this, [this, tile] {
        tile->update();
        update();
    });
}

void PresetInfoBox::setTexts(const QString& title, const QString& description) {
    title_->setText(title);
    description_->setText(description);
}

void PresetInfoBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintManagerCard(painter, QRectF(rect()), kCornerRadius, state_.surface(), colorSchemeOf(*this));
}

}  // namespace kelvane
