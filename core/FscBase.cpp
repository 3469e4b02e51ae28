/*
 * Maintains an owner tree, in which an owner deletes its components, and mutual free-notification
 * links between components. The destructor works in a fixed order: it unlinks and notifies its
 * peers, then deletes owned components newest first, and finally leaves its own owner, which is
 * notified last.
 */
#include "core/FscBase.h"

#include <algorithm>

namespace fiscorra::core {

namespace {
void Remover(std::vector<TFscComponent*>& v, TFscComponent* c) {
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}
}  // namespace

TFscComponent::TFscComponent(TFscComponent* owner) : owner_(owner) {
  if (owner_) {
    owner_->componentes_.push_back(this);
    owner_->Notification(this, TOperation::opInsert);
  }
}

TFscComponent::~TFscComponent() {
  // Tell every peer that asked about us; they clear their links.
  const auto peers = avisar_;
  // The loop runs over a copy, so it stays valid if a peer's Notification changes this component's
  // links.
  for (TFscComponent* p : peers) {
    Remover(p->avisar_, this);
    p->Notification(this, TOperation::opRemove);
  }
  avisar_.clear();
  // Destroy what we own, last created first.
  while (!componentes_.empty()) {
    TFscComponent* c = componentes_.back();
    componentes_.pop_back();
    // Clearing the child's owner first stops its destructor from searching this list or notifying
    // this owner while the owner is being destroyed.
    c->owner_ = nullptr;
    delete c;
  }
  if (owner_) {
    Remover(owner_->componentes_, this);
    owner_->Notification(this, TOperation::opRemove);
    owner_ = nullptr;
  }
}

void TFscComponent::FreeNotification(TFscComponent* outro) {
  if (!outro || outro == this) return;
  if (std::find(avisar_.begin(), avisar_.end(), outro) == avisar_.end()) avisar_.push_back(outro);
  if (std::find(outro->avisar_.begin(), outro->avisar_.end(), this) == outro->avisar_.end())
    outro->avisar_.push_back(this);
}

void TFscComponent::RemoveFreeNotification(TFscComponent* outro) {
  if (!outro) return;
  Remover(avisar_, outro);
  Remover(outro->avisar_, this);
}

void TFscComponent::Notification(TFscComponent* componente, TOperation operacao) {
  (void)componente;
  (void)operacao;
}

}  // namespace fiscorra::core
