#pragma once
// The Headers page: the last post's exchange as text, in the same text view
// as the Source page (selection, copy, the primary selection, find), with a
// find bar of its own and two entries of its own in the view's menu: "Save
// exchange as…" and "Copy as curl command", which puts on the clipboard the
// command that sends the post's first request again (CurlCommand.h).
//
// The page is filled behind the others: showing an exchange never brings it
// to the front. What goes in: the exchange's text form and the first
// request as it went on the wire. Interface thread only.

#include "exchange/CurlCommand.h"
#include "find/TPaneFind.h"

#include <optional>
#include <string_view>

class QWidget;
class TFileSaver;
class TFindBar;
class TMemo;
class TMemoFinder;

class TExchangePage {
public:
  static constexpr char PaneName[] = "Exchange";
  static constexpr char SaveCaption[] = "Save exchange as\u2026";
  static constexpr char SaveTitle[] = "Save exchange as";
  static constexpr char SuggestedName[] = "exchange.txt";
  static constexpr char CopyCurlCaption[] = "Copy as c&url command";
  static constexpr char CopyCurlToolTip[] =
      "Unlike the page, the command carries the Authorization and Cookie lines as sent, unmasked";

  // `page` holds `memo`; the find bar goes below it. The saver is shared
  // with the window's other saves, one at a time.
  TExchangePage(QWidget& page, TMemo& memo, TFileSaver& saver);
  ~TExchangePage();
  TExchangePage(const TExchangePage&) = delete;
  TExchangePage& operator=(const TExchangePage&) = delete;

  void Show(std::string_view text, std::optional<TWireRequest> firstRequest);
  // A post's record, as its text form, with its first request.
  void ShowRecord(const TExchangeRecord& record);

  // The curl command of the first request shown, or the reason there is none.
  std::string CurlCommand() const;
  bool HasFirstRequest() const { return FFirstRequest.has_value(); }
  void CopyCurlCommand() const;
  void SaveAs();
  // Opens the page's find bar (Ctrl+F while the page is in front).
  void Find();

  QWidget& Page() const { return FPage; }
  TMemo& Memo() const { return FMemo; }
  TFindBar& FindBar() const { return FFind.Bar(); }
  TMemoFinder& Finder() { return FFind.Finder(); }

private:
  QWidget& FPage;
  TMemo& FMemo;
  TFileSaver& FSaver;
  TPaneFind FFind;
  std::optional<TWireRequest> FFirstRequest;
};
