// What one collection tells the collect page, handed to the window's thread through the gate.
#pragma once

#include <memory>
#include <string>

#include "app/collection_session.h"

namespace kestrune {

class CollectPage;
class GuiGate;

class RunObserver : public SessionObserver {
 public:
  // page is reached only through gate, which is closed with the window.
  RunObserver(std::shared_ptr<GuiGate> gate, CollectPage* page);
  // A line a worker sent just before "停止" is handled after the click; it is dropped, so that
  // nothing of the stopped run follows "已停止".
  void LogLine(const std::string& line) override;
  void Running(bool running) override;
  void PauseCaption(const std::string& caption) override;
  void Progress(int finished, int total) override;
  void ItemStateChanged(int itemNumber, const std::string& itemId, ItemState state,
                        const std::string& reason, const std::string& reasonText) override;
  void Finished(const SessionOutcome& outcome) override;
  // The session this observer belongs to (window thread only), once it has started.
  void Watch(const std::shared_ptr<CollectionSession>& session) { session_ = session; }

 private:
  std::shared_ptr<GuiGate> gate_;
  CollectPage* page_;
  std::weak_ptr<CollectionSession> session_;  // weak: its run holds this observer
};

}  // namespace kestrune
