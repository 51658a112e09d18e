import './style.css';
import logo from './assets/logo.svg';

const root = document.getElementById('root');
if (root) {
  const img = document.createElement('img');
  img.src = logo;
  img.alt = 'Tessellane';
  root.append(img);
}
