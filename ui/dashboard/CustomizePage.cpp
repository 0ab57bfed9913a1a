/*
 * Builds its widgets once in the constructor and from then on brings them up to date through
 * refresh(), which reads the extension service and the dashboard state afresh. The click and
 * typing handlers first write to the model or to state_.customizationRequest, then call refresh()
 * themselves. Changes from elsewhere come in through observers, which are ignored while the page
 * is not visible; showEvent() makes up for what was skipped. The make functions have to run before
 * the first refresh(), because it uses the widget pointers they set.
 */
#include "ui/dashboard/CustomizePage.h"

#include "app/AppModel.h"
#include "support/Unicode.h"
#include "ui/ViewServices.h"
#include "ui/common/LabelsButtonsBlocks.h"
#include "ui/dashboard/DashboardState.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace jh::ui {


bool customizationSendEnabled(bool isRunning, bool isInstalled, std::string_view request) {
    // All three conditions must hold. With the tools installed and nothing running, " \n x \n"
    // trims to "x" and enables the button, while "  \n\t " trims to nothing and leaves it
    // disabled.
    return !isRunning && isInstalled && !trimWhitespace(request).empty();
}

CustomizePage::CustomizePage(AppModel& model, DashboardState& state, const ViewServices&, QWidget* parent)
    : QWidget(parent), model_(model), state_(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(pageBlockSpacing);
    column->addWidget(makeIntroduction());
    column->addWidget(makeConnection());
    column->addWidget(makeRequest());
    column->addWidget(textLabel("Profile tools can only read and update JoyHarbor settings. They do not expose a "
                                "shell, personal files, Bluetooth, microphone permissions or other settings of this "
                                "desktop.",
                                TextStyle::caption, this, true, true));
    column->addStretch(1);  // a window taller than the page leaves the room below it

    CodexExtensionService& extension = model_.codexExtension;
    // The observed values differ in type, flags and strings, so the parameter is generic. It is
    // also ignored, since refresh() reads every value again.
    const auto changed = [this](const auto&) { refreshIfShown(); };
    // The callback holds a bare this, so no connection may outlive the page. observers_ is the
    // last member declared and therefore the first one destroyed.
    observers_.add(extension.isInstalled.observe(changed));
    observers_.add(extension.isRunning.observe(changed));
    observers_.add(extension.status.observe(changed));
    observers_.add(extension.lastOutput.observe(changed));
    observers_.add(state_.customizationRequest.observe(changed));
    // Called directly because the page is not visible yet and refreshIfShown() would do nothing. A
    // page that has not been shown therefore already holds the current request and button states.
    refresh();
}

CustomizePage::~CustomizePage() = default;

QWidget* CustomizePage::makeIntroduction() {
    auto* box = new GroupBox("", 10, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(20);
    auto* symbol = new SymbolLabel("sparkles.rectangle.stack", SystemColors::blue(), 50, box);
    auto* symbolFrame = new QWidget(box);
    // The 50 pixel symbol is centred in a 76 pixel frame, which leaves 13 pixels on either side.
    symbolFrame->setFixedWidth(76);
    auto* symbolColumn = new QVBoxLayout(symbolFrame);
    symbolColumn->setContentsMargins(0, 0, 0, 0);
    symbolColumn->addWidget(symbol, 0, Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(symbolFrame, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(7);
    texts->addWidget(textLabel("Describe the controller you want", TextStyle::title3, FontWeight::semibold, box));
    texts->addWidget(textLabel("Codex can safely remap profiles through local MCP tools. In a developer checkout it "
                               "can also add new actions or controller behaviour and run the tests.",
                               TextStyle::body, box, true, true));
    row->addLayout(texts, 1);
    box->content()->addLayout(row);
    return box;
}

// All three buttons are created here whatever the state. refresh() then shows either the install
// button or the other two, so the row is never rebuilt.
QWidget* CustomizePage::makeConnection() {
    auto* box = new GroupBox("Codex connection", 8, this);
    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    connectionSymbol_ = new SymbolLabel("shippingbox", SystemColors::blue(), 22, box);
    connectionSymbol_->setObjectName(QStringLiteral("connectionSymbol"));
    row->addWidget(connectionSymbol_);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    connectionTitle_ = textLabel("Install controller tools", TextStyle::headline, box);
    connectionTitle_->setObjectName(QStringLiteral("connectionTitle"));
    status_ = textLabel("", TextStyle::caption, box, true, true);
    status_->setObjectName(QStringLiteral("statusLabel"));
    texts->addWidget(connectionTitle_);
    texts->addWidget(status_);
    row->addLayout(texts, 1);

    showFiles_ = standardButton("Show Files", box);
    showFiles_->setObjectName(QStringLiteral("showFilesButton"));
    openSkills_ = standardButton("Open Skills", box);
    openSkills_->setObjectName(QStringLiteral("openSkillsButton"));
    install_ = prominentButton("Install for Codex", box);
    install_->setObjectName(QStringLiteral("installButton"));
    row->addWidget(showFiles_);
    row->addWidget(openSkills_);
    row->addWidget(install_);
    box->content()->addLayout(row);

    connect(showFiles_, &QPushButton::clicked, this, [this] {
        model_.showCustomizationFiles();
        refresh();
    });
    connect(openSkills_, &QPushButton::clicked, this, [this] {
        model_.openCodexSkills();
        refresh();
    });
    // install() returns before refresh() reads the service, so what it has published by then shows
    // at once. After a failed install isInstalled is still false and this button stays for another
    // try.
    connect(install_, &QPushButton::clicked, this, [this] {
        model_.codexExtension.install();
        refresh();
    });
    return box;
}

QWidget* CustomizePage::makeRequest() {
    auto* box = new GroupBox("Ask Codex", 8, this);
    auto* column = box->content();
    column->setSpacing(12);

    editor_ = new QPlainTextEdit(box);
    editor_->setObjectName(QStringLiteral("requestEditor"));
    editor_->setAccessibleName("Customization request");
    editor_->setFont(textStyleFont(TextStyle::body));
    editor_->setMinimumHeight(96);
    // Tab moves on to the next widget instead of putting a tab character into the request.
    editor_->setTabChangesFocus(true);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 9px;"
                                          " padding: 8px; }")
                               .arg(SystemColors::textBackground().name(), PS5Palette::border().name(QColor::HexArgb)));
    column->addWidget(editor_);
    // The refresh sets the text under a signal blocker, so this is the user's typing.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { requestEdited(); });

    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (std::size_t i = 0; i < kCustomizationSuggestions.size(); ++i) {
        // A copy, so that the click handler captures its own pair of views. They point at string
        // literals, which last as long as the program.
        const CustomizationSuggestion suggestion = kCustomizationSuggestions[i];
        QPushButton* button = standardButton(suggestion.title, box);
        button->setObjectName(QStringLiteral("suggestionButton%1").arg(i));
        button->setFont(textStyleFont(TextStyle::callout));
        row->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, suggestion] {
            // Replaces the whole request, typed text included, and sends nothing. The editor is
            // not touched here: refresh() sees that it differs from the state and loads the new
            // text.
            state_.customizationRequest = std::string(suggestion.request);
            refresh();
        });
    }
    row->addStretch(1);
    send_ = prominentButton("Open task in Codex", box);
    send_->setObjectName(QStringLiteral("sendButton"));
    row->addWidget(send_);
    column->addLayout(row);
    // The request is read from the state and not from the editor; requestEdited() has stored the
    // latest typing there.
    connect(send_, &QPushButton::clicked, this, [this] {
        // Passed as typed: the service trims it.
        model_.sendCustomizationRequest(state_.customizationRequest.get());
        refresh();
    });

    auto* surface = new RoundedSurface(QColor::fromRgbF(0, 0, 0, 0.035f), 9, box);
    surface->setObjectName(QStringLiteral("outputBox"));
    auto* surfaceColumn = surface->padded<QVBoxLayout>(10);
    outputScroll_ = new QScrollArea(surface);
    outputScroll_->setObjectName(QStringLiteral("outputScroll"));
    outputScroll_->setFrameShape(QFrame::NoFrame);
    // The label follows the viewport's width, so its text wraps there. With the horizontal bar
    // switched off, a wider label would have its right side cut off.
    outputScroll_->setWidgetResizable(true);
    outputScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outputScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outputScroll_->viewport()->setAutoFillBackground(false);
    output_ = new QLabel(outputScroll_);
    output_->setObjectName(QStringLiteral("outputLabel"));
    output_->setTextFormat(Qt::PlainText);
    output_->setWordWrap(true);
    output_->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Only the family comes from the system's fixed font; the size is that of a caption. This
    // relies on textStyleFont() sizing in pixels, as pixelSize() gives -1 for a font sized in
    // points.
    mono.setPixelSize(textStyleFont(TextStyle::caption).pixelSize());
    output_->setFont(mono);
    // Has to come before the background fill is switched off, because setWidget() switches it on.
    outputScroll_->setWidget(output_);
    // The scroll area fills its widget; here the surface shows through.
    output_->setAutoFillBackground(false);
    surfaceColumn->addWidget(outputScroll_);
    outputBox_ = surface;
    column->addWidget(surface);
    return box;
}

// Stores the typed text, then refreshes so that the send button follows it. The store can already
// trigger a refresh through the observer; neither one resets the editor, since its text equals the
// state by then, and the cursor stays where the user is typing.
void CustomizePage::requestEdited() {
    const std::string typed = editor_->toPlainText().toStdString();
    if (typed != state_.customizationRequest.get()) state_.customizationRequest = typed;
    refresh();
}

// Skips the work while the page or a parent of it is hidden. Nothing is lost, because showEvent()
// refreshes without this check.
void CustomizePage::refreshIfShown() {
    if (isVisible()) refresh();
}

void CustomizePage::refresh() {
    const CodexExtensionService& extension = model_.codexExtension;
    const bool installed = extension.isInstalled.get();
    const bool running = extension.isRunning.get();

    if (installed)
        connectionSymbol_->setSymbol("checkmark.seal.fill", SystemColors::green());
    else
        connectionSymbol_->setSymbol("shippingbox", SystemColors::blue());
    connectionTitle_->setText(installed ? QStringLiteral("Controller tools installed")
                                        : QStringLiteral("Install controller tools"));
    status_->setText(QString::fromStdString(extension.status.get()));
    showFiles_->setVisible(installed);
    openSkills_->setVisible(installed);
    install_->setVisible(!installed);

    const std::string& request = state_.customizationRequest.get();
    const QString requestText = QString::fromStdString(request);
    // The comparison matters as much as the blocker: setPlainText() resets the cursor and the undo
    // history, which must not happen on every keystroke. Without the blocker the new text would
    // run requestEdited() and, from there, this function again.
    if (editor_->toPlainText() != requestText) {
        // Only a request changed elsewhere (a suggestion) lands here; typing already matches.
        const QSignalBlocker blocker(editor_);
        editor_->setPlainText(requestText);
        editor_->moveCursor(QTextCursor::End);
    }
    send_->setText(running ? QStringLiteral("Codex is working…") : QStringLiteral("Open task in Codex"));
    send_->setEnabled(customizationSendEnabled(running, installed, request));

    // Any character, white space too, shows the box.
    const std::string& output = extension.lastOutput.get();
    // Has to be set before fitOutput() runs, which returns early for a hidden box.
    outputBox_->setVisible(!output.empty());
    const QString outputText = QString::fromStdString(output);
    if (output_->text() != outputText) output_->setText(outputText);
    fitOutput();
}

void CustomizePage::fitOutput() {
    // isHidden() looks at the box's own flag, not at whether it is on screen. The height is
    // therefore also worked out while the page itself is not shown yet.
    if (outputBox_->isHidden()) return;
    // As tall as the text, up to the limit; beyond it the text scrolls.
    const int width = std::max(1, outputScroll_->viewport()->width());
    const int wanted = output_->heightForWidth(width);
    // A text 40 pixels high gets 40, one of 700 gets 180 and scrolls, and a height of zero or less
    // becomes 1.
    outputScroll_->setFixedHeight(std::clamp(wanted, 1, outputMaximumHeight));
}

void CustomizePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

// A new width wraps the output differently, so its height has to be worked out again.
void CustomizePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitOutput();
}

}  // namespace jh::ui
