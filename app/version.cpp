// The release the program was built as, from the top entry of debian/changelog. It is written
// into the program as "sagebrand VERSION", so that `strings` on an installed copy tells a bug
// report which release it is; the game itself shows no version anywhere.
[[gnu::used]] extern const char kSagebrandVersion[] = "sagebrand " SAGEBRAND_VERSION;
