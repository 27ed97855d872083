/* A library that a program links against but that is never placed beside
   it: what a client whose library went missing needs and the loader cannot
   find. */
__declspec(dllexport) int RuvoAbsentValue(void)
{
    return 1;
}
