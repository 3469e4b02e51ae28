#pragma once
// Base of the fiscal components: an owner, a name and free-notification, so that a
// non-owning link to another component is cleared when that component goes away.

#include <cstdint>
#include <string>
#include <vector>

namespace fiscorra::core {

enum class TFscAboutInfo : std::uint8_t { FscAbout };

enum class TOperation : std::uint8_t { opInsert, opRemove };

class TFscComponent {
public:
  // A component created with an owner must live on the heap: the owner destroys it.
  explicit TFscComponent(TFscComponent* owner = nullptr);
  virtual ~TFscComponent();

  TFscComponent(const TFscComponent&) = delete;
  TFscComponent& operator=(const TFscComponent&) = delete;

  TFscComponent* Owner() const { return owner_; }
  const std::vector<TFscComponent*>& Components() const { return componentes_; }

  // Asks to be told (Notification with opRemove) when `outro` is destroyed; the link is
  // mutual, as either side may go first.
  void FreeNotification(TFscComponent* outro);
  void RemoveFreeNotification(TFscComponent* outro);

  virtual std::string NomeDaClasse() const { return "TFscComponent"; }

  std::string Name;
  TFscAboutInfo AboutFsc = TFscAboutInfo::FscAbout;

protected:
  // Called on this component when `componente` is inserted into or removed from the owner
  // tree, or when a component this one asked to be notified about is destroyed. Overrides
  // clear their links to it and call the base.
  virtual void Notification(TFscComponent* componente, TOperation operacao);

private:
  TFscComponent* owner_ = nullptr;
  std::vector<TFscComponent*> componentes_;  // owned
  std::vector<TFscComponent*> avisar_;       // free-notification peers
};

}  // namespace fiscorra::core
