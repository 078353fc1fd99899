#pragma once

// How the desktop knows Sagebrand's windows: they belong to the installed
// org.example.sagebrand.desktop and carry the icon in every size the program embeds.
void SetSagebrandIdentity();
