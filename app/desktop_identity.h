#pragma once

// How the desktop knows Sagebrand's windows: they belong to the installed sagebrand.desktop and
// carry the icon in every size the program embeds.
void SetSagebrandIdentity();
