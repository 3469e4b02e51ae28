#pragma once
// XML signing, signature check and schema validation with libxml2: the enveloped signature is
// built here (Canonical XML 1.0 of the referenced element and of SignedInfo), while digests and
// RSA signatures come from the facade's crypto back-end, so any crypto back-end works with it.

#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

#include "security/FscDFeSSL.h"

namespace fiscorra::security {

class TDFeSSLXmlSignLibXml2 : public TDFeSSLXmlSignClass {
public:
  explicit TDFeSSLXmlSignLibXml2(TDFeSSL& dfeSSL);

  std::string NomeDaClasse() const override { return "TDFeSSLXmlSignLibXml2"; }

  // A document of plain XML with nothing to replace (a writer's output: its only declaration
  // the UTF-8 one, no signature yet, its namespaces the default ones, one element bearing the
  // Id) is signed on its element index and text, without a tree; any other as
  // AssinarPelaArvore signs it. The same text comes out either way.
  std::string Assinar(const std::string& ConteudoXML, const std::string& docElement,
                      const std::string& infElement, const std::string& SignatureNode,
                      const std::string& SelectionNamespaces, const std::string& IdSignature,
                      const std::string& NomeAtributoId) override;
  // Assinar's road without a tree (its IdSignature empty): the signed text, or nullopt where
  // the document is not of that kind.
  std::optional<std::string> AssinarSemArvore(const std::string& ConteudoXML,
                                              const std::string& NomeAtributoId);
  // Signing through libxml2's tree: parse, drop an old signature, append the template, digest
  // and sign the canonical forms, write the tree out.
  std::string AssinarPelaArvore(const std::string& ConteudoXML, const std::string& infElement,
                                const std::string& SignatureNode,
                                const std::string& SelectionNamespaces,
                                const std::string& IdSignature, const std::string& NomeAtributoId);
  bool Validar(const std::string& ConteudoXML, const std::string& ArquivoSchema,
               std::string& MsgErro) override;
  bool ValidarAssinatura(const std::string& ConteudoXML, std::string& MsgErro,
                         const std::string& infElement, const std::string& SignatureNode,
                         const std::string& SelectionNamespaces, const std::string& IdSignature,
                         const std::string& NomeAtributoId) override;

  // The signature searched for is always "Signature" of the XML-DSig namespace.
  virtual void AjustarNomesAssinatura(std::string& nome, std::string& nameSpace);

  // Canonical XML 1.0 (without comments) of every element of that local name (a prefix before
  // ":" is ignored) with all it holds; of the whole document without a name.
  std::string CanonizarXML(xmlDocPtr doc, const std::string& nome);
  // The elements of that local name that are not inside another one; raises "Nenhum elemento
  // encontrado" when there is none.
  std::vector<xmlNodePtr> SelecionarElementos(xmlDocPtr doc, const std::string& nome);
  // The Signature element beside infElement (the child of its parent), else a Signature child
  // of the root; null when none.
  xmlNodePtr LocalizarAssinatura(xmlDocPtr doc, const std::string& SignatureNode,
                                 const std::string& infElement,
                                 const std::string& SelectionNamespaces);
  // The first element, from `inicio` on in document order (its subtree, then its following
  // siblings' subtrees), with that name (and namespace, when given); `inicio` for an empty name.
  xmlNodePtr LocalizarNo(xmlNodePtr inicio, const std::string& nome,
                         const std::string& nameSpace = {});
  // Appends the template's elements to the end of the root element; returns the first one.
  xmlNodePtr InserirModelo(xmlDocPtr doc, const std::string& modelo);

};

}  // namespace fiscorra::security
