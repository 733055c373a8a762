// Stand-in for the patcher screen until the real page is built: shows the update
// check's answer and the progress events, and drives the window buttons.
const status = document.getElementById('status');
const progress = document.getElementById('progress');

document.getElementById('minimize').addEventListener('click', () => window.vandel.window.minimize());
document.getElementById('close').addEventListener('click', () => window.vandel.window.close());

await window.vandel.listen('patch-progress', (p) => {
  progress.textContent = `${p.description} (${p.percent}%)`;
});

try {
  const answer = await window.vandel.invoke('check_updates');
  status.textContent = answer.needs_install
    ? 'Nenhum cliente instalado.'
    : `Versão ${answer.local}; ${answer.pending} atualização(ões) pendente(s).`;
} catch (error) {
  status.textContent = `Erro: ${error}`;
}
