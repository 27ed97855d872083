/* A program that does nothing, built for each machine the product is built
   for; signed copies of the other machine's build are what a package must
   not bring. */
int main(void)
{
    return 0;
}
