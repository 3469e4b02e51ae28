/*
 * Tests three core containers through their behaviour. TCollection keeps element addresses fixed
 * while it grows, and it copies nested collections deeply. A TFscComponent owner frees what it
 * owns, and a free-notification link is cleared when the linked component dies. TStringList splits
 * and rejoins text, keeps name=value pairs and sorts.
 */
#include "core/Colecao.h"
#include "core/FscBase.h"
#include "core/ListaTexto.h"

#include <gtest/gtest.h>

using namespace fiscorra::core;

namespace {
struct Item {
  int valor = 0;
  TCollection<Item> filhos;
};
}  // namespace

TEST(Colecao, ReferencesStayValidAndCopiesAreDeep) {
  TCollection<Item> lista;
  Item& primeiro = lista.Incluir();
  primeiro.valor = 7;
  primeiro.filhos.Incluir().valor = 8;
  for (int i = 0; i < 1000; ++i) lista.Add().valor = i;
  // After a thousand more additions the first element still has the same address, so growing never
  // moves elements.
  EXPECT_EQ(&primeiro, &lista.ObterItem(0));
  EXPECT_EQ(lista.Count(), 1001);

  TCollection<Item> copia = lista;
  copia.ObterItem(0).filhos.ObterItem(0).valor = 99;
  // Changing the copy's grandchild leaves the original's value at 8, so copying reaches the nested
  // collections too.
  EXPECT_EQ(lista.ObterItem(0).filhos.ObterItem(0).valor, 8);

  lista.Delete(0);
  EXPECT_EQ(lista.ObterItem(0).valor, 0);
  EXPECT_THROW(lista.ObterItem(1000), Exception);
  EXPECT_THROW(lista.ObterItem(-1), Exception);
  int soma = 0;
  for (const Item& it : copia) soma += it.valor > 7 ? 0 : 1;
  // The copy still holds 7 and then 0 to 999. The values of at most 7 are 7 itself and 0 through
  // 7, nine in all, which is 1001 - 992.
  EXPECT_EQ(soma, 1001 - 992);
  lista.Clear();
  EXPECT_EQ(lista.Count(), 0);
}

namespace {
struct Link : TFscComponent {
  using TFscComponent::TFscComponent;
  TFscComponent* alvo = nullptr;
  void Ligar(TFscComponent* c) {
    alvo = c;
    if (c) c->FreeNotification(this);
  }
  void Notification(TFscComponent* c, TOperation op) override {
    if (op == TOperation::opRemove && c == alvo) alvo = nullptr;
    TFscComponent::Notification(c, op);
  }
};
}  // namespace

TEST(FscBase, LinksAreClearedAndOwnersFreeWhatTheyOwn) {
  auto* dono = new TFscComponent();
  auto* a = new Link(dono);
  auto* b = new Link(dono);
  a->Ligar(b);
  EXPECT_EQ(dono->Components().size(), 2u);
  delete b;  // a's link is cleared; the owner forgets b
  EXPECT_EQ(a->alvo, nullptr);
  EXPECT_EQ(dono->Components().size(), 1u);

  Link solto;
  {
    Link outro;
    // The two stack objects link to each other. When outro leaves the scope, its removal must
    // reach solto and clear solto's link.
    solto.Ligar(&outro);
    outro.Ligar(&solto);
  }
  EXPECT_EQ(solto.alvo, nullptr);
  delete dono;  // frees a; ASan reports a leak or double free otherwise
}

TEST(ListaTexto, LinesNamesAndValues) {
  TStringList l;
  l.SetText("a\r\nb\nc\rd\r\n");
  // A lone \r also ends a line, and the final line break does not add an empty fifth line.
  ASSERT_EQ(l.Count(), 4);
  EXPECT_EQ(l[3], "d");
  EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\nd\r\n");
  l.SetText("");
  EXPECT_EQ(l.Count(), 0);
  l.SetText("x\n\ny");
  EXPECT_EQ(l.Count(), 3);
  l.Clear();
  l.SetValue("Chave", "1");
  l.SetValue("chave", "2");
  // Names compare with case ignored, so the second SetValue replaces the first pair and the stored
  // name takes the later spelling.
  EXPECT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Values("CHAVE"), "2");
  EXPECT_EQ(l.Names(0), "chave");
  l.Add("b");
  l.Add("A");
  l.Sort();
  EXPECT_EQ(l[0], "A");
  EXPECT_EQ(l.IndexOf("B"), 1);
  EXPECT_THROW(l[5], Exception);
}
