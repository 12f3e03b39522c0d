/*
 * Shows one preset for editing inside a scroll area. At the top is a header: either a built-in
 * preset's symbol and localized name or an editable name field, followed by an Activate pill.
 * Below the header sits an editor chosen by the preset's mode. Every edit goes through a
 * PresetDraft parented to the pane. Its changed signal refreshes the header, and replaces the mode
 * editor only when the mode switches to a different alternative. AppState's signals update the
 * Activate pill, the localized texts and the quoted maximum speed, and look changes restyle the
 * accent-coloured parts.
 */
#include "manager/PresetDetailPane.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "manager/ConstantSpeedCard.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/PresetDraft.hpp"
#include "manager/PresetInfoBox.hpp"
#include "manager/SensorCurveEditor.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvLabel.hpp"
#include "theme/KelvTextField.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kPresetSymbolPoints = 15;

std::optional<std::string_view> keyOf(const FanPreset& preset) {
    // Only built-in presets carry a key. The returned view points into the preset's own string, so
    // it is valid only as long as that preset is.
    if (!preset.builtInKey) return std::nullopt;
    return std::string_view(*preset.builtInKey);
}

}  // namespace

// A built-in preset's symbol in the accent colour.
class PresetDetailPane::SymbolView : public QWidget {
public:
    SymbolView(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
        // The side is the symbol's em size at 15 points, rounded up so the glyph fits inside the
        // widget.
        const int side = static_cast<int>(std::ceil(kPresetSymbolPoints * Symbols::kEmPerPoint));
        setFixedSize(side, side);
    }

    void setSymbol(const std::string& symbol) {
        // This repaints only on a real change, because refreshHeader sets the symbol on every
        // change of the draft.
        if (symbol == symbol_) return;
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The accent is read at paint time, so restyle only needs to call update for the symbol to
        // follow a new accent.
        paintCachedSymbol(painter, symbol_, QRectF(rect()).center(), kPresetSymbolPoints, state_.accentColor(),
                          QFont::DemiBold);
    }

private:
    AppState& state_;
    std::string symbol_;
};

PresetDetailPane::PresetDetailPane(AppState& state, const FanPreset& preset, QWidget* parent)
    : KelvScrollArea(parent), state_(state), presetID_(preset.id), draft_(new PresetDraft(state, preset, this)) {
    page_ = new QWidget;
    auto* column = new QVBoxLayout(page_);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);
    buildHeader();
    // The order is header, then editor, then stretch. A later replaceWidget keeps the editor's
    // slot between the header and the stretch.
    showModeEditor();
    column->addStretch(1);
    setContent(page_);

    connect(draft_, &PresetDraft::changed, this, [this] {
        refreshHeader();
        showModeEditor();
    });
    connect(&state_, &AppState::activePresetIDChanged, this, &PresetDetailPane::refreshActivate);
    connect(&state_, &AppState::activePresetRefusedChanged, this, &PresetDetailPane::refreshActivate);
    connect(&state_, &AppState::languageChanged, this, [this] {
        refreshHeader();
        refreshActivate();
        retextInfo();
    });
    connect(&state_, &AppState::fansChanged, this, &PresetDetailPane::retextInfo);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &PresetDetailPane::retextInfo);
    onManagerLookChanged(state_, this, [this] { restyle(); });
    refreshHeader();
    refreshActivate();
    restyle();
}

PresetDetailPane::~PresetDetailPane() = default;

void PresetDetailPane::setPreset(const FanPreset& stored) {
    // Only a stored copy of this pane's own preset reaches the draft.
    if (stored.id != presetID_) return;
    draft_->adopt(stored);
}

void PresetDetailPane::buildHeader() {
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    const FanPreset& preset = draft_->value();
    // The kind of header is fixed at construction: either builtInName_ and symbol_ or nameField_
    // is created here. refreshHeader and restyle test these pointers to know which kind they have.
    if (preset.builtInKey) {
        auto* name = new QHBoxLayout;
        name->setSpacing(8);
        symbol_ = new SymbolView(state_, page_);
        builtInName_ = new KelvLabel(QString(), 16, QFont::Bold, page_);
        builtInName_->setObjectName(QStringLiteral("presetName"));
        name->addWidget(symbol_, 0, Qt::AlignVCenter);
        name->addWidget(builtInName_, 0, Qt::AlignVCenter);
        header->addLayout(name);
        header->addStretch(1);
    } else {
        nameField_ = new KelvTextField(page_);
        nameField_->setObjectName(QStringLiteral("presetName"));
        nameField_->setTextFont(14, QFont::DemiBold);
        nameField_->setMaximumWidth(kNameFieldMaxWidth);
        nameField_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        nameField_->setText(QString::fromStdString(preset.name));
        // A long name opens showing its start.
        nameField_->setCursorPosition(0);
        // Every change of the name is saved, as typed.
        connect(nameField_, &QLineEdit::textEdited, this, [this](const QString& text) {
            // textEdited fires only for the user's edits and not for setText, so refreshHeader
            // writing the field never loops back into a save.
            draft_->setName(text.toStdString());
            draft_->save();
        });
        // The field takes the width first, up to its maximum; the space only
        // what is left, so the Activate button's label never moves the field.
        header->addWidget(nameField_, 1, Qt::AlignVCenter);
        header->addStretch(0);
    }

    activate_ = new KelvCapsulePill(page_);
    activate_->setObjectName(QStringLiteral("activatePreset"));
    activate_->setTextFont(11.5);
    activate_->setSymbolFont(10, QFont::Bold);
    activate_->setPadding(13, 6);
    activate_->setSpacing(4);
    activate_->setPressFeedback(true);
    connect(activate_, &KelvCapsulePill::clicked, this, [this] {
        // The draft is saved before the selection is asked for, so any pending edits are written
        // first.
        draft_->save();
        state_.selectPreset(presetID_, true);
    });
    header->addWidget(activate_, 0, Qt::AlignVCenter);
    // page_'s layout is the QVBoxLayout made in the constructor, which is what makes this
    // static_cast valid.
    static_cast<QVBoxLayout*>(page_->layout())->addLayout(header);
}

void PresetDetailPane::refreshHeader() {
    const FanPreset& preset = draft_->value();
    if (builtInName_) {
        symbol_->setSymbol(preset.symbol);
        // The name shown comes from the key in the current language, with the stored name passed
        // along as well.
        builtInName_->setText(state_.l10n().presetName(keyOf(preset), QString::fromStdString(preset.name)));
    }
    if (nameField_) {
        const QString name = QString::fromStdString(preset.name);
        // The field keeps its cursor while the draft comes back with what it
        // holds; a name changed elsewhere shows from its start, unless typed here.
        if (nameField_->text() != name) {
            nameField_->setText(name);
            if (!nameField_->hasFocus()) nameField_->setCursorPosition(0);
        }
        // The placeholder is set again on each refresh, so it follows language changes.
        nameField_->setPlaceholderText(state_.l10n().t(QStringLiteral("预设名称"), QStringLiteral("Preset Name")));
    }
}

void PresetDetailPane::refreshActivate() {
    const L10n l10n = state_.l10n();
    // Activity is judged by id, so the pill shows as active even while the draft holds edits that
    // have not been saved.
    const bool active = state_.activePresetID() == presetID_;
    // Chosen, but the daemon refused it: not running, and a click tries again.
    if (active && state_.activePresetRefused()) {
        activate_->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        activate_->setLabel(l10n.t(QStringLiteral("已选择 · 未生效"), QStringLiteral("Chosen · Not Applied")));
        return;
    }
    activate_->setSymbol(active ? QStringLiteral("checkmark") : QString());
    activate_->setLabel(active ? l10n.t(QStringLiteral("当前使用中"), QStringLiteral("Active"))
                               : l10n.t(QStringLiteral("启用此预设"), QStringLiteral("Activate Preset")));
}

void PresetDetailPane::showModeEditor() {
    const PresetMode& mode = draft_->value().mode;
    // modeCase_ holds the variant's index, so edits that keep the same alternative keep the
    // current editor and its state. Only a switch to another alternative builds a new one.
    if (modeEditor_ && modeCase_ == mode.value.index()) {
        // The editors follow the draft by themselves; the information cards only change with the texts.
        return;
    }
    auto* column = static_cast<QVBoxLayout*>(page_->layout());
    QWidget* editor = nullptr;
    if (mode.is<PresetMode::ConstantRPM>()) {
        editor = new ConstantSpeedCard(state_, *draft_, page_);
    } else if (mode.is<PresetMode::SensorCurve>()) {
        editor = new SensorCurveEditor(state_, *draft_, page_);
    } else {
        // Automatic and any other mode both use PresetInfoBox, told apart by symbol: sparkles for
        // automatic, tornado otherwise. retextInfo fills in their texts.
        editor = new PresetInfoBox(state_, mode.is<PresetMode::Automatic>() ? QStringLiteral("sparkles")
                                                                             : QStringLiteral("tornado"),
                                   page_);
    }
    if (modeEditor_) {
        // The layout hands back the item that held the old editor; it is ours to delete.
        delete column->replaceWidget(modeEditor_, editor);
        // The old editor may be running the very edit that switched the mode, so it is deleted
        // only once control is back in the event loop.
        discardLater(modeEditor_);
    } else {
        column->addWidget(editor);
    }
    modeEditor_ = editor;
    modeCase_ = mode.value.index();
    // A child widget created after its parent is already shown starts hidden, and replaceWidget
    // does not show it.
    modeEditor_->show();
    // A new info box gets its texts right away. For the speed and curve editors, retextInfo
    // returns at once.
    retextInfo();
}

void PresetDetailPane::retextInfo() {
    // qobject_cast gives null for the speed and curve editors, so only an info box is retexted
    // when fans, reachability or language change.
    auto* info = qobject_cast<PresetInfoBox*>(modeEditor_);
    if (!info) return;
    const L10n l10n = state_.l10n();
    if (draft_->value().mode.is<PresetMode::Automatic>()) {
        info->setTexts(l10n.t(QStringLiteral("macOS 系统原生接管"), QStringLiteral("Managed by macOS")),
                       l10n.t(QStringLiteral("所有风扇交由系统原生温控策略调度，安全省电。"),
                              QStringLiteral("All fans run under Apple's native firmware thermal schedule.")));
        return;
    }
    const QString title = l10n.t(QStringLiteral("全速极限散热"), QStringLiteral("Maximum Cooling"));
    // No speed is quoted for fans that are not there.
    if (state_.hasNoFans()) {
        info->setTexts(title, l10n.t(QStringLiteral("立即将所有风扇拉升至固件最大转速，适合重度编译、渲染或快速降温。"
                                                    "这台 Mac 没有风扇，因此此模式不会调节任何风扇。"),
                                     QStringLiteral("Runs all fans at maximum hardware speed for rapid heat "
                                                    "dissipation. This Mac has no fans, so there is nothing for it to "
                                                    "run.")));
        return;
    }
    // The card drops the fraction of the maximum speed; the sidebar rounds it.
    const std::optional<int> whole = NumberFormat::truncatedInt(state_.quotedMaxRPM());
    // When quotedMaxRPM gives no whole number, NumberFormat::kNoValue stands in for it in both
    // languages.
    const QString n = whole ? QString::number(*whole) : NumberFormat::kNoValue;
    info->setTexts(title, l10n.t(QStringLiteral("立即将所有风扇拉升至固件最大转速（") + n +
                                     QStringLiteral(" RPM），适合重度编译、渲染或快速降温。"),
                                 QStringLiteral("Runs all fans at maximum hardware speed (") + n +
                                     QStringLiteral(" RPM) for rapid heat dissipation.")));
}

void PresetDetailPane::restyle() {
    const ResolvedPalette palette = state_.palette();
    // Both looks are the same, so the pill looks alike selected or not. Its state is told by its
    // symbol and label instead.
    const KelvPillLook look{palette.accentGradient(), Qt::white, {}, 0, QFont::DemiBold};
    activate_->setLooks(look, look);
    activate_->setAccent(palette.accent);
    if (nameField_) nameField_->setAccent(palette.accent);
    // The symbol view reads the accent when it paints, so a repaint is all it needs.
    if (symbol_) symbol_->update();
}

}  // namespace kelvane
