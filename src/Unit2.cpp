#include "Unit2.h"

#include "SampleThread.h"
#include "TPictureMenu.h"
#include "exchange/TCornerLine.h"
#include "exchange/TEscapeStop.h"
#include "exchange/TExchangePage.h"
#include "pictures/PictureKinds.h"
#include "platform/AccessibleWindow.h"
#include "platform/PageAdvice.h"
#include "platform/TFocusCueStyle.h"
#include "platform/TGraphic.h"
#include "platform/TImage.h"
#include "platform/textview/HeldText.h"
#include "platform/textview/TMemo.h"
#include "platform/TMemoryStream.h"
#include "platform/TPageControl.h"
#include "platform/TScreenFit.h"
#include "platform/TStringList.h"
#include "platform/TValueListEditor.h"
#include "find/TFindBar.h"
#include "find/TMemoFinder.h"
#include "find/TPaneFind.h"
#include "save/ReplyFileName.h"
#include "save/TFileSaver.h"
#include "ui_Unit2.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QPalette>
#include <QShortcut>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

namespace {

constexpr char NameCaption[] = "Name";
constexpr char ValueCaption[] = "Value";
constexpr std::size_t PrefixLength = 4;
// The URL field takes whatever length the user gives it; the edit's own
// default would cut a long paste without a word.
constexpr int NoLengthLimit = std::numeric_limits<int>::max();

// What a screen reader calls the controls that have no caption of their own.
constexpr char GridAccessibleName[] = "Parameters";
constexpr char TextPaneAccessibleName[] = "Reply text";
constexpr char PictureAccessibleName[] = "Reply picture, %1 x %2 pixels";
constexpr char NoPictureAccessibleName[] = "No picture";

// Find and save: keys and menu entries of their own, beside the designed ones.
constexpr char SaveReplyCaption[] = "Save reply as\u2026";
constexpr char SaveShownTextCaption[] = "Save shown text as\u2026";
constexpr char SaveReplyTitle[] = "Save reply as";
constexpr char SaveShownTextTitle[] = "Save shown text as";

// A large picture reply is collapsed into huge pages once its first paint,
// which decodes from the reply's pages, has had time to go first; a text's
// lines are indexed before its collapse starts, so that one starts at once.
constexpr auto PictureCollapseDelay = std::chrono::milliseconds(100);

// What a save's name ends with: a picture's own ending; the shown text is
// text; any other reply is bytes of no known kind, named as its URL names it.
constexpr std::string_view TextEndings[] = {"txt"};
constexpr TSavedKind ShownTextKind{TextEndings[0], TextEndings};
constexpr TSavedKind UnknownBytesKind{TextEndings[0], {}};

TSavedKind SavedKindOf(const TSharedBytes& reply) {
  const TPictureKind* picture = PictureKindOf(reply.Span());
  return picture ? TSavedKind{picture->Extension, picture->Endings} : UnknownBytesKind;
}

// An entry that saves the reply, its key shown beside it as in a menu bar.
void AddSaveReplyEntry(QMenu& menu, bool enabled, const std::function<void()>& save) {
  QAction* entry = menu.addAction(QString::fromUtf8(SaveReplyCaption), save);
  entry->setShortcut(QKeySequence::Save);
  entry->setShortcutVisibleInContextMenu(true);
  entry->setEnabled(enabled);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : QWidget(parent), FUi(std::make_unique<Ui::TForm1>()) {
  FUi->setupUi(this);
  lblURL = FUi->lblURL;
  edtURL = FUi->edtURL;
  btnGet = FUi->btnGet;
  pageHTML = FUi->pageHTML;
  tabSource = FUi->tabSource;
  memoHTML = FUi->memoHTML;
  tabImage = FUi->tabImage;
  imgImage = FUi->imgImage;
  tabHeaders = FUi->tabHeaders;
  memoExchange = FUi->memoExchange;
  vledtParam = FUi->vledtParam;
  btnAdd = FUi->btnAdd;
  btnDelete = FUi->btnDelete;

  // A missing Tahoma falls back to the application's sans-serif face
  // (TApplication), the form's font being set before any control is made.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Button));
  setPalette(palette);
  setAutoFillBackground(true);
  move(DesignLeft, DesignTop);
  new TScreenFit(this);  // the window owns it
  // The label sizes itself to its caption, as an edit's label does on the
  // platform the layout was drawn for; the design width fits Tahoma only.
  lblURL->resize(std::max(lblURL->width(), lblURL->sizeHint().width()), lblURL->height());

  vledtParam->SetTitleCaptions(QString::fromUtf8(NameCaption), QString::fromUtf8(ValueCaption));
  edtURL->setMaxLength(NoLengthLimit);
  InstallAccessibleWindowRole();
  vledtParam->setAccessibleName(QString::fromUtf8(GridAccessibleName));
  memoHTML->setAccessibleName(QString::fromUtf8(TextPaneAccessibleName));
  imgImage->SetAccessibleNames(QString::fromUtf8(PictureAccessibleName), QString::fromUtf8(NoPictureAccessibleName));
  FAnchors.Capture(this);
  // Nothing overlaps down to this size, however the window is shrunk.
  setMinimumSize(FAnchors.MinimumParentSize().boundedTo(size()));
  auto* focusCue = new TFocusCueStyle(this);  // the window owns it
  for (QPushButton* button : {btnGet, btnAdd, btnDelete}) button->setStyle(focusCue);

  FSourceFind = std::make_unique<TPaneFind>(*tabSource, *memoHTML);
  FSaver = std::make_unique<TFileSaver>(this);
  connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] { FindInText(); });
  connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this,
          [this] { FrontFinder().Move(true); });
  connect(new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3), this), &QShortcut::activated, this,
          [this] { FrontFinder().Move(false); });
  // The reply as it came, whichever page is in front.
  connect(new QShortcut(QKeySequence::Save, this), &QShortcut::activated, this, [this] { SaveReplyAs(); });
  memoHTML->OnContextMenu = [this](QMenu& menu) {
    menu.addSeparator();
    Finder().AddMenuEntries(menu);
    menu.addSeparator();
    AddSaveReplyEntry(menu, !FReplyBytes.Empty(), [this] { SaveReplyAs(); });
    QAction* save = menu.addAction(QString::fromUtf8(SaveShownTextCaption), this, [this] { SaveTextAs(); });
    save->setEnabled(memoHTML->Lines().Size() != 0);
  };
  new TPictureMenu(*imgImage, *pageHTML, *tabImage,
                   {.AddSaveEntries = [this](QMenu& menu) {
                     AddSaveReplyEntry(menu, !FReplyBytes.Empty(), [this] { SaveReplyAs(); });
                   }});  // the pane owns it

  FExchangePage = std::make_unique<TExchangePage>(*tabHeaders, *memoExchange, *FSaver);
  FCornerLine = new TCornerLine(pageHTML);
  pageHTML->setCornerWidget(FCornerLine, Qt::TopRightCorner);
  imgImage->OnShownPartChanged = [this] { FCornerLine->ShownPartChanged(imgImage->ShownPart()); };
  FCornerLine->OnStop = [this] { StopPost(); };
  auto* escape = new TEscapeStop(*this, [this] { return StopPost(); });  // the window owns it
  for (QWidget* ownEscape : {static_cast<QWidget*>(vledtParam), static_cast<QWidget*>(FindBar()),
                             static_cast<QWidget*>(&FExchangePage->FindBar())})
    escape->KeepOwnEscape(ownEscape);

  connect(btnGet, &QPushButton::clicked, this, [this] { btnGetClick(nullptr); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { btnAddClick(nullptr); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { btnDeleteClick(nullptr); });
  edtURL->setFocus(Qt::OtherFocusReason);

  FormCreate(nullptr);
}

TForm1::~TForm1() {
  FormDestroy(nullptr);
  // A save under way is finished here, before the window's parts go.
  FExchangePage.reset();
  FSaver.reset();
  FSourceFind.reset();
}

void TForm1::FormCreate(TObject*) {
  FWorker = std::make_unique<TSampleThread>();
  FWorker->FOnReply = [this](TObject* Sender, TMemoryStream& Stream) { HandleReply(Sender, Stream); };
  FWorker->FOnPostState = [this](TObject* Sender, bool Posting) { HandlePostState(Sender, Posting); };
  FWorker->FOnProgress = [this](TObject* Sender, const TPostProgress& Progress) { HandleProgress(Sender, Progress); };
}

void TForm1::FormDestroy(TObject*) {
  // The worker's destructor is the whole stop: it wakes the worker's pause,
  // aborts a post and gives up a delivery not yet begun, then waits for the
  // end while queued calls keep running.
  // A "post ended" that the stop dropped leaves the busy pointer to
  // FBusyCursor's own end.
  FWorker.reset();
}

void TForm1::btnGetClick(TObject*) {
  TStringList lines;
  for (int row = 1; row < vledtParam->RowCount(); ++row) {
    const std::string name = vledtParam->Keys(row);
    if (name.empty()) continue;
    lines.Add(name);
    // The value of the topmost row of that name, not necessarily this row's.
    const std::string value = vledtParam->Values(name);
    if (value.empty()) continue;
    const long existing = lines.IndexOfName(name);
    if (existing >= 0)
      lines.Put(static_cast<std::size_t>(existing), name + "=" + value);
    else
      lines.Add(name + "=" + value);
  }
  const std::string url = edtURL->text().toStdString();
  FPostedURL = url;
  if (FWorker) FWorker->SetRequest(url, lines);
}

void TForm1::btnAddClick(TObject*) { vledtParam->AppendLine(std::string()); }

void TForm1::btnDeleteClick(TObject*) {
  const QModelIndex current = vledtParam->currentIndex();
  if (current.isValid()) vledtParam->DeleteRow(current.row() + 1);
}

void TForm1::HandleReply(TObject*, TMemoryStream& Stream) {
  bool pictureShown = false;
  std::uint8_t prefix[PrefixLength] = {0, 0, 0, 0};
  if (Stream.Size() > 0)
    std::memcpy(prefix, Stream.Memory(), static_cast<std::size_t>(std::min<std::int64_t>(Stream.Size(), PrefixLength)));
  // The reply's own block, kept for "Save reply as…" once a pane shows it:
  // shared, never copied, however large.
  const TSharedBytes reply = Stream.Share();

  auto TryPicture = [&](const TPictureKind& kind) {
    if (!kind.Matches(prefix)) return;
    std::unique_ptr<TGraphic> reader = kind.CreateReader();  // freed however the load ends
    reader->LoadFromStream(Stream);
    pictureShown = true;
    imgImage->Picture().Assign(reader.get());
  };
  for (const TPictureKind& kind : PictureKinds) TryPicture(kind);

  if (pictureShown) {
    // The picture shares the same block, so a large reply is held once.
    KeepReplyBytes(reply, PictureCollapseDelay);
    FReplyURL = FPostedURL;
    memoHTML->SetText(std::string_view());
    SetActivePage(*pageHTML, tabImage);
    FCornerLine->PictureShown(*PictureKindOf(reply.Span()), imgImage->ShownPart(),
                              imgImage->Picture().Graphic()->Empty());
    return;
  }
  FCornerLine->TextShown();
  imgImage->Picture().Assign(nullptr);
  // Until the pane has taken the text there is no reply to save.
  KeepReplyBytes(TSharedBytes(), std::chrono::milliseconds(0));
  // The pane holds the reply's block itself, as the picture does (a copy
  // only of a text that a zero byte cuts to less than half its bytes).
  memoHTML->SetText(reply);
  KeepReplyBytes(reply, std::chrono::milliseconds(0));
  FReplyURL = FPostedURL;
  SetActivePage(*pageHTML, tabSource);
}

void TForm1::KeepReplyBytes(const TSharedBytes& reply, std::chrono::milliseconds collapseAfter) {
  FReplyCollapse.reset();
  FReplyBytes = reply;
  FReplyCollapse = PageAdvice::CollapseWhileHeld(std::make_shared<const TSharedBytes>(reply), reply.Data(), reply.Size(),
                                                 collapseAfter);
}

void TForm1::FindInText() {
  // The Headers page finds in its own text; any other page in the reply's.
  if (pageHTML->currentWidget() == tabHeaders) return FExchangePage->Find();
  SetActivePage(*pageHTML, tabSource);
  Finder().Open();
}

TFindBar* TForm1::FindBar() const { return &FSourceFind->Bar(); }
TMemoFinder& TForm1::Finder() const { return FSourceFind->Finder(); }

TMemoFinder& TForm1::FrontFinder() const {
  return pageHTML->currentWidget() == tabHeaders ? FExchangePage->Finder() : Finder();
}

void TForm1::SaveReplyAs() {
  if (FReplyBytes.Empty()) return;  // no reply yet: nothing to offer
  const QString name = SuggestedFileName(FReplyURL, SavedKindOf(FReplyBytes));
  const QString path = FSaver->Choose(this, QString::fromLatin1(SaveReplyTitle), name);
  if (path.isEmpty()) return;
  FSaver->Start(path, FReplyBytes);
}

void TForm1::SaveTextAs() {
  const QString name = SuggestedFileName(FReplyURL, ShownTextKind);
  const QString path = FSaver->Choose(this, QString::fromLatin1(SaveShownTextTitle), name);
  if (path.isEmpty()) return;
  // The text as the pane holds it, each break as CR LF; the bytes stay
  // alive for the save even if a new reply replaces them.
  const TTextLines& lines = memoHTML->Lines();
  std::shared_ptr<const char[]> bytes = lines.SharedData();
  FSaver->Start(path, ProduceCrLfText(bytes.get(), lines.Size()), HeldTextLength(lines, PaneLineBreak), bytes);
}

void TForm1::HandlePostState(TObject*, bool Posting) {
  FBusyCursor.Show(Posting);
  if (Posting) FCornerLine->PostBegan();
}

void TForm1::HandleProgress(TObject*, const TPostProgress& Progress) {
  // The Headers page is filled behind the others; the page in front stays.
  if (Progress.Record) FExchangePage->ShowRecord(*Progress.Record);
  FCornerLine->ShowProgress(Progress);
}

bool TForm1::StopPost() {
  if (!FWorker || !FCornerLine->Posting()) return false;
  FWorker->StopPost();
  return true;
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FAnchors.Apply(size());
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Plain Enter that no control took itself presses the default button.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    btnGet->click();
    event->accept();
    return;
  }
  // A button takes no characters, so while one has the focus a plain letter
  // acts as the accelerator of the caption that carries it, Alt or not.
  if (plain && qobject_cast<QAbstractButton*>(focusWidget()) && RunAcceleratorLetter(event->key())) {
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool TForm1::RunAcceleratorLetter(int key) {
  const auto carries = [key](const QString& caption) {
    const QKeySequence accelerator = QKeySequence::mnemonic(caption);
    return !accelerator.isEmpty() && accelerator[0].key() == key;
  };
  for (QPushButton* button : {btnGet, btnAdd, btnDelete}) {
    if (carries(button->text())) {
      button->click();
      return true;
    }
  }
  if (carries(lblURL->text())) {
    edtURL->setFocus(Qt::ShortcutFocusReason);
    return true;
  }
  return false;
}
