<?xml version="1.0" encoding="UTF-8"?>
<!-- Renders dorvi.xml as one plain HTML page: the header, the table of contents as a
     tree with links to the documents, the documents with their report data and
     attachments, and the additional files. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:xlink="http://www.w3.org/1999/xlink" exclude-result-prefixes="xlink">
  <xsl:output method="html" encoding="UTF-8" indent="yes"/>

  <xsl:key name="document" match="document" use="@id"/>

  <xsl:template match="/">
    <html>
      <head>
        <meta http-equiv="Content-Type" content="text/html; charset=UTF-8"/>
        <title><xsl:value-of select="dorvi-xml/version/header/@dossierTitle"/></title>
        <link rel="stylesheet" href="utils/dorvi-viewer.css"/>
      </head>
      <body>
        <xsl:apply-templates select="dorvi-xml/version"/>
      </body>
    </html>
  </xsl:template>

  <xsl:template match="version">
    <header>
      <h1><xsl:value-of select="header/@dossierTitle"/></h1>
      <xsl:if test="header/@dossierSubtitle"><p><xsl:value-of select="header/@dossierSubtitle"/></p></xsl:if>
      <dl>
        <dt>Version</dt><dd><xsl:value-of select="@version"/></dd>
        <xsl:if test="@masterDate"><dt>Master date</dt><dd><xsl:value-of select="@masterDate"/></dd></xsl:if>
        <xsl:if test="@issueDate"><dt>Issue date</dt><dd><xsl:value-of select="@issueDate"/></dd></xsl:if>
        <xsl:for-each select="header/company"><dt>Company</dt><dd><xsl:value-of select="@name"/></dd></xsl:for-each>
        <xsl:for-each select="header/product"><dt>Product</dt><dd><xsl:value-of select="@name"/></dd></xsl:for-each>
        <xsl:for-each select="header/active-substance"><dt>Active substance</dt><dd><xsl:value-of select="@name"/></dd></xsl:for-each>
      </dl>
    </header>
    <h2>Table of contents</h2>
    <ul class="tree"><xsl:apply-templates select="toc/toc-entry"/></ul>
    <h2>Documents</h2>
    <ul class="items"><xsl:apply-templates select="document-list/document"/></ul>
    <h2>Additional files</h2>
    <ul class="items">
      <xsl:for-each select="additional-files-list/additional-file">
        <li id="{@id}"><span class="id"><xsl:value-of select="@id"/></span>
          <a href="{@xlink:href}"><xsl:value-of select="@comment"/><xsl:if test="not(@comment)"><xsl:value-of select="@xlink:href"/></xsl:if></a></li>
      </xsl:for-each>
    </ul>
  </xsl:template>

  <xsl:template match="toc-entry">
    <li id="{@id}">
      <span class="number"><xsl:value-of select="@number"/></span>
      <xsl:value-of select="@title"/>
      <xsl:for-each select="document-ref">
        <span class="links">
          <a href="{key('document', @docId)/@xlink:href}"><xsl:value-of select="@docId"/></a>
        </span>
      </xsl:for-each>
      <xsl:if test="hyperlink">
        <ul class="hyperlinks">
          <xsl:for-each select="hyperlink">
            <li><xsl:value-of select="@title"/>
              <xsl:if test="@targetId"> &#8594; <a href="#{@targetId}"><xsl:value-of select="@targetId"/></a></xsl:if>
            </li>
          </xsl:for-each>
        </ul>
      </xsl:if>
      <xsl:if test="toc-entry"><ul><xsl:apply-templates select="toc-entry"/></ul></xsl:if>
    </li>
  </xsl:template>

  <xsl:template match="document">
    <li id="{@id}">
      <span class="id"><xsl:value-of select="@id"/></span>
      <a href="{@xlink:href}"><xsl:value-of select="@title"/></a>
      <xsl:for-each select="report-data">
        <p class="details">
          <xsl:for-each select="@*[name() != 'id']">
            <xsl:if test="position() &gt; 1"> &#183; </xsl:if>
            <xsl:value-of select="name()"/>: <xsl:value-of select="."/>
          </xsl:for-each>
        </p>
      </xsl:for-each>
      <xsl:if test="attachment">
        <ul class="tree">
          <xsl:for-each select="attachment">
            <li id="{@id}"><span class="id"><xsl:value-of select="@id"/></span>
              <a href="{@xlink:href}"><xsl:value-of select="@title"/></a>
              <xsl:if test="@attachmentType"> (<xsl:value-of select="@attachmentType"/>)</xsl:if></li>
          </xsl:for-each>
        </ul>
      </xsl:if>
    </li>
  </xsl:template>
</xsl:stylesheet>
